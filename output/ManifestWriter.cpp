#include "ManifestWriter.h"

#include <algorithm>

#include "platform/PlainLatin.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

} // namespace

CManifestWriter::CManifestWriter(const JobPlan& job)
    : m_job(job)
{ }

bool CManifestWriter::NewPlaylist() const
{
    return !m_job.playlist.empty() && !Contains(m_job.earlierPlaylists, m_job.playlist);
}

bool CManifestWriter::WritesNothing() const
{
    return m_job.updates && m_job.copies->ChangesNothing() && !NewPlaylist();
}

std::vector<std::string> CManifestWriter::Folders() const
{
    const CCopyPlan& plan = *m_job.copies;
    std::vector<std::string> names;
    for (const std::string& folder : plan.folders) {
        names.push_back(WithoutTrailingSlash(folder));
    }
    for (const std::string& folder : plan.earlierFolders) {
        names.push_back(WithoutTrailingSlash(folder));
    }
    return names;
}

std::string CManifestWriter::Journal() const
{
    const CCopyPlan& plan = *m_job.copies;
    CManifest::TextBuilder text(plan.songs.size() + plan.removals.size() + plan.keptMissing.size());
    for (const std::string& folder : Folders()) {
        text.Folder(folder);
    }
    CManifest::Copy record;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        JournalRecord(index, record);
        text.AddCopy(record);
    }
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        RemovalRecord(index, record);
        text.AddCopy(record);
    }
    for (const size_t earlier : plan.keptMissing) {
        text.AddCopy(plan.earlier->copies[earlier]);
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        text.Playlist(playlist);
    }
    if (NewPlaylist()) {
        text.Playlist(m_job.playlist);
    }
    return text.Text();
}

std::string CManifestWriter::Record(const ExecutionResult& result) const
{
    const CCopyPlan& plan = *m_job.copies;
    CManifest::TextBuilder text(plan.songs.size());
    for (const std::string& folder : result.folders) {
        text.Folder(folder);
    }
    CManifest::Copy record;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        const ExecutionResult::Song& song = result.songs[index];
        if (index >= result.reached || song.name.empty()) {
            // A kept copy, wherever it waits (or could not take its name); while the job runs, also
            // a copy yet to be made.
            if (!planned.Made() || result.running) {
                JournalRecord(index, record);
                if (!planned.Made() && song.readBack) {
                    record.copySize = song.size;
                    record.copyModified = song.modified;
                }
                text.AddCopy(record);
            }
            continue;
        }
        JournalRecord(index, record);
        record.name = song.name;
        record.formerPlaces.clear();
        if (planned.Made()) {
            record.action = planned.action == PlannedSong::Action::kConvert ? "converted" : "copied";
        }
        if (song.readBack) {
            // The copy as the file system holds it: whatever it did with the time the copy was
            // given or kept when it moved (FAT keeps two seconds; some drivers keep the time of
            // the writing or of the move), the next update finds it so. A copy the job made is not
            // trusted at all when the disk failed the job's writing.
            record.copySize = song.size;
            record.copyModified = result.trusted || !planned.Made() ? song.modified : timespec {};
        }
        text.AddCopy(record);
    }
    // Earlier copies that stay (their songs not copied again, or they could not be removed) stay
    // the job's own, at the places where they stand.
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        if (!result.removals[index].empty()) {
            RemovalRecord(index, record);
            record.action = result.running ? "removing" : "copied";
            record.name = result.removals[index].front();
            record.formerPlaces.assign(result.removals[index].begin() + 1, result.removals[index].end());
            text.AddCopy(record);
        }
    }
    for (const size_t earlier : plan.keptMissing) {
        text.AddCopy(plan.earlier->copies[earlier]);
    }
    if (result.running) {
        for (const std::string& playlist : m_job.earlierPlaylists) {
            text.Playlist(playlist);
        }
        if (NewPlaylist()) {
            text.Playlist(m_job.playlist);
        }
        return text.Text();
    }
    for (const std::string& playlist : result.playlists) {
        text.Playlist(playlist);
    }
    return text.Text();
}

void CManifestWriter::JournalRecord(size_t index, CManifest::Copy& record) const
{
    const CCopyPlan& plan = *m_job.copies;
    const PlannedSong& planned = plan.songs[index];
    if (planned.Made()) {
        const platform::SourceFile& file = m_job.songs.files[planned.song];
        record.name = planned.name;
        record.action = "planned";
        record.method = plan.MethodOf(planned, m_job.songs);
        record.copySize = file.size;
        record.copyModified = {};
        record.song = m_job.songs.present[planned.song];
        record.songSize = file.size;
        record.songModified = file.modified;
        record.formerPlaces.clear();
        // Where the device refuses the name, the copy takes it in plain letters: that name is the
        // job's too, whatever ends it.
        if (std::any_of(planned.name.begin(), planned.name.end(), [](char c) { return (c & 0x80) != 0; })) {
            const std::string plain = planned.folder + platform::PlainLatinFileName(planned.name);
            if (plain != planned.folder && plain != planned.name) {
                record.formerPlaces.push_back(plain);
            }
        }
        return;
    }
    record = plan.earlier->copies[planned.earlier];
    record.name = planned.name;
    // A copy kept or moved is still what the job that made it made: so an update that changes
    // nothing finds the manifest as it stands and writes nothing.
    record.action = record.action == "converted" ? "converted" : "copied";
    record.formerPlaces.clear();
    if (planned.restaged) {
        record.formerPlaces.push_back(plan.StagedName(index));
    }
    if (planned.from != planned.name) {
        record.formerPlaces.push_back(planned.from);
    }
}

// An earlier copy as it goes: at each place where it stands, and where it waits aside.
void CManifestWriter::RemovalRecord(size_t index, CManifest::Copy& record) const
{
    const CCopyPlan& plan = *m_job.copies;
    const PlannedRemoval& removal = plan.removals[index];
    record = plan.earlier->copies[removal.earlier];
    record.action = "removing";
    record.name = removal.places.front();
    record.formerPlaces.assign(removal.places.begin() + 1, removal.places.end());
    if (removal.staged) {
        record.formerPlaces.push_back(plan.StagedRemovalName(index));
    }
}
