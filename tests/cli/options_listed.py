#!/usr/bin/env python3
"""Every option of the headless front end is listed alike by --help, the manual page, the bash
completion and the user's guide's options table: one that is missing from any of them fails, named with
where it is missing. Arguments: the program, the manual page, the completion, the guide."""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*)")


def in_help(program):
    text = subprocess.run([program, "--headless", "--help"], capture_output=True, text=True, check=True).stdout
    return set(OPTION.findall(text))


def in_manual(page):
    return set(OPTION.findall(open(page, encoding="utf-8").read().replace("\\-", "-")))


def in_completion(script):
    text = open(script, encoding="utf-8").read()
    # The list of options it offers: the words of the printf after "compgen -W".
    start = text.index("printf '%s\\n' --")
    return set(OPTION.findall(text[start:text.index(")", start)]))


def in_guide(guide):
    options = set()
    for line in open(guide, encoding="utf-8"):
        if line.startswith("| `-"):
            options |= set(OPTION.findall(line.split("|")[1]))
    return options


def main():
    program, page, script, guide = sys.argv[1:5]
    lists = {"--help": in_help(program), "the manual page": in_manual(page), "the completion": in_completion(script),
             "the guide's options table": in_guide(guide)}
    # Offered by the completion, every option the front end takes is its own list's.
    everyone = lists["the completion"]
    missing = [(option, where) for option in sorted(everyone) for where, names in lists.items() if option not in names]
    for option, where in missing:
        print("%s is missing from %s" % (option, where))
    stray = sorted(set().union(*lists.values()) - everyone)
    for option in stray:
        print("%s is no option the completion offers" % option)
    return 1 if missing or stray else 0


if __name__ == "__main__":
    sys.exit(main())
