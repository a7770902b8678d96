#!/usr/bin/env python3
"""Every option of the headless front end is listed alike by --help, the manual page, the bash
completion and the user's guide's options table: one that is missing from any of them fails, named with
where it is missing; an option that takes a value calls it by the same word in --help, the manual
page's heading for it and the guide's table. Arguments: the program, the manual page, the completion,
the guide."""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*)")


def help_text(program):
    return subprocess.run([program, "--headless", "--help"], capture_output=True, text=True, check=True).stdout


def in_help(program):
    return set(OPTION.findall(help_text(program)))


def help_values(program):
    """Each option of --help that takes a value, with the word it calls the value by."""
    values = {}
    for line in help_text(program).splitlines():
        match = re.match(r"  (--[a-z][a-z0-9-]*) ([A-Z][A-Z=]*)(?: |$)", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


def manual_values(page):
    """The value word of each option as the manual page's headings (.BI --name " VALUE") give it."""
    values = {}
    for line in open(page, encoding="utf-8"):
        match = re.match(r'\.BI? (\\-\\-[a-z0-9\\-]+) " ([^"]+)"', line)
        if match:
            values[match.group(1).replace("\\-", "-")] = match.group(2)
    return values


def guide_values(guide):
    """The value word of each option as the guide's table gives it (`--name VALUE`)."""
    values = {}
    for line in open(guide, encoding="utf-8"):
        if line.startswith("| `-"):
            for match in re.finditer(r"`(--[a-z][a-z0-9-]*) ([^`]+)`", line.split(" | ")[0]):
                values[match.group(1)] = match.group(2)
    return values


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
    unlike = []
    for where, values in (("the manual page", manual_values(page)), ("the guide's table", guide_values(guide))):
        for option, value in sorted(help_values(program).items()):
            if values.get(option) != value:
                unlike.append(option)
                print("%s takes %s in --help but %s in %s" % (option, value, values.get(option, "nothing"), where))
    return 1 if missing or stray or unlike else 0


if __name__ == "__main__":
    sys.exit(main())
