<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The forms of the message catalogue's texts for a count of one. Each source is a catalogue
     text with the count it decides written as %n (see app/PluralForms.h); the second form,
     for other counts, is the catalogue's own. Keep the %s and %d of each form in order. -->
<context>
    <name>Messages</name>
    <message numerus="yes">
        <source>done. Found %n songs.
</source>
        <translation>
            <numerusform>done. Found %n song.
</numerusform>
            <numerusform>done. Found %n songs.
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>done. %n files are missing.
</source>
        <translation>
            <numerusform>done. %n file is missing.
</numerusform>
            <numerusform>done. %n files are missing.
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs could not be copied; the first: %s (%s).
</source>
        <translation>
            <numerusform>%n song could not be copied: %s (%s).
</numerusform>
            <numerusform>%n songs could not be copied; the first: %s (%s).
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Can't erase %s: %s. %n entries could not be removed from the target directory %s, so nothing was copied.</source>
        <translation>
            <numerusform>Can't erase %s: %s. %n entry could not be removed from the target directory %s, so nothing was copied.</numerusform>
            <numerusform>Can't erase %s: %s. %n entries could not be removed from the target directory %s, so nothing was copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The disk is full. %n songs were copied to %s before it filled up; the others were not.</source>
        <translation>
            <numerusform>The disk is full. %n song was copied to %s before it filled up; the others were not.</numerusform>
            <numerusform>The disk is full. %n songs were copied to %s before it filled up; the others were not.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped by an interruption. %n songs were copied to %s; the others were not.</source>
        <translation>
            <numerusform>Stopped by an interruption. %n song was copied to %s; the others were not.</numerusform>
            <numerusform>Stopped by an interruption. %n songs were copied to %s; the others were not.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n copies in %s are not what was written: the disk gave other bytes back, or none (the first: %s). The disk may be failing or hold less than it claims.</source>
        <translation>
            <numerusform>%n copy in %s is not what was written: the disk gave other bytes back, or none (%s). The disk may be failing or hold less than it claims.</numerusform>
            <numerusform>%n copies in %s are not what was written: the disk gave other bytes back, or none (the first: %s). The disk may be failing or hold less than it claims.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%d songs were copied to %s, %n were kept from before.</source>
        <translation>
            <numerusform>%d songs were copied to %s, %n was kept from before.</numerusform>
            <numerusform>%d songs were copied to %s, %n were kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s, %d were kept from before.</source>
        <translation>
            <numerusform>%n song was copied to %s, %d were kept from before.</numerusform>
            <numerusform>%n songs were copied to %s, %d were kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s, %d was kept from before.</source>
        <translation>
            <numerusform>%n song was copied to %s, %d was kept from before.</numerusform>
            <numerusform>%n songs were copied to %s, %d was kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were left out: their names don't end in '.mp3'.</source>
        <translation>
            <numerusform>%n file was left out: its name doesn't end in '.mp3'.</numerusform>
            <numerusform>%n files were left out: their names don't end in '.mp3'.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were left out: they hold no audio.</source>
        <translation>
            <numerusform>%n file was left out: it holds no audio.</numerusform>
            <numerusform>%n files were left out: they hold no audio.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s, %d of them converted to MP3.</source>
        <translation>
            <numerusform>%n song was copied to %s and converted to MP3.</numerusform>
            <numerusform>%n songs were copied to %s, %d of them converted to MP3.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%s leaves the set: its folder %s goes with its %n songs.</source>
        <translation>
            <numerusform>%s leaves the set: its folder %s goes with its %n song.</numerusform>
            <numerusform>%s leaves the set: its folder %s goes with its %n songs.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%s: %n songs copied, %d kept from before.</source>
        <translation>
            <numerusform>%s: %n song copied, %d kept from before.</numerusform>
            <numerusform>%s: %n songs copied, %d kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>none of its %n songs is there</source>
        <translation>
            <numerusform>its one song is not there</numerusform>
            <numerusform>none of its %n songs is there</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tracks were written to %s.</source>
        <translation>
            <numerusform>%n track was written to %s.</numerusform>
            <numerusform>%n tracks were written to %s.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s.</source>
        <translation>
            <numerusform>%n song was copied to %s.</numerusform>
            <numerusform>%n songs were copied to %s.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%d songs were copied to %s, %d of them converted to MP3, %n were kept from before.</source>
        <translation>
            <numerusform>%d songs were copied to %s, %d of them converted to MP3, %n was kept from before.</numerusform>
            <numerusform>%d songs were copied to %s, %d of them converted to MP3, %n were kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s, %d of them converted to MP3, %d were kept from before.</source>
        <translation>
            <numerusform>%n song was copied to %s (%d converted to MP3), %d were kept from before.</numerusform>
            <numerusform>%n songs were copied to %s, %d of them converted to MP3, %d were kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were copied to %s, %d of them converted to MP3, %d was kept from before.</source>
        <translation>
            <numerusform>%n song was copied to %s (%d converted to MP3), %d was kept from before.</numerusform>
            <numerusform>%n songs were copied to %s, %d of them converted to MP3, %d was kept from before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The device of %s stopped answering: %s. The job ended there; %n songs were copied before.</source>
        <translation>
            <numerusform>The device of %s stopped answering: %s. The job ended there; %n song was copied before.</numerusform>
            <numerusform>The device of %s stopped answering: %s. The job ended there; %n songs were copied before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n earlier copies of songs that are missing now were left where they stand.
</source>
        <translation>
            <numerusform>%n earlier copy of a song that is missing now was left where it stands.
</numerusform>
            <numerusform>%n earlier copies of songs that are missing now were left where they stand.
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Of the earlier copies, %n were removed first to make room, and the job ended before their songs were copied again.
</source>
        <translation>
            <numerusform>Of the earlier copies, %n was removed first to make room, and the job ended before its song was copied again.
</numerusform>
            <numerusform>Of the earlier copies, %n were removed first to make room, and the job ended before their songs were copied again.
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>It holds what Zobrel did not make: %s (%d files and %n folders in all).</source>
        <translation>
            <numerusform>It holds what Zobrel did not make: %s (%d files and %n folder in all).</numerusform>
            <numerusform>It holds what Zobrel did not make: %s (%d files and %n folders in all).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>It holds what Zobrel did not make: %s (%n files and %d folders in all).</source>
        <translation>
            <numerusform>It holds what Zobrel did not make: %s (%n file and %d folders in all).</numerusform>
            <numerusform>It holds what Zobrel did not make: %s (%n files and %d folders in all).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>It holds what Zobrel did not make: %s (%n files and %d folder in all).</source>
        <translation>
            <numerusform>It holds what Zobrel did not make: %s (%n file and %d folder in all).</numerusform>
            <numerusform>It holds what Zobrel did not make: %s (%n files and %d folder in all).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The player takes at most %n files, but the copies would be %d. Nothing was copied.</source>
        <translation>
            <numerusform>The player takes at most %n file, but the copies would be %d. Nothing was copied.</numerusform>
            <numerusform>The player takes at most %n files, but the copies would be %d. Nothing was copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The player takes at most %n folders, but the copies would need %d. Nothing was copied.</source>
        <translation>
            <numerusform>The player takes at most %n folder, but the copies would need %d. Nothing was copied.</numerusform>
            <numerusform>The player takes at most %n folders, but the copies would need %d. Nothing was copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The player reads songs at most %n folders deep, but the copies would lie %d deep in %s. Nothing was copied.</source>
        <translation>
            <numerusform>The player reads songs at most %n folder deep, but the copies would lie %d deep in %s. Nothing was copied.</numerusform>
            <numerusform>The player reads songs at most %n folders deep, but the copies would lie %d deep in %s. Nothing was copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Measuring the loudness of %n songs... </source>
        <translation>
            <numerusform>Measuring the loudness of %n song... </numerusform>
            <numerusform>Measuring the loudness of %n songs... </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs keep their level: their loudness could not be measured (too short, silent or unreadable):
</source>
        <translation>
            <numerusform>%n song keeps its level: its loudness could not be measured (too short, silent or unreadable):
</numerusform>
            <numerusform>%n songs keep their level: their loudness could not be measured (too short, silent or unreadable):
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n songs were set quieter than -18 LUFS, to keep their peaks below -1 dBTP:
</source>
        <translation>
            <numerusform>%n song was set quieter than -18 LUFS, to keep its peak below -1 dBTP:
</numerusform>
            <numerusform>%n songs were set quieter than -18 LUFS, to keep their peaks below -1 dBTP:
</numerusform>
        </translation>
    </message>
</context>
</TS>
