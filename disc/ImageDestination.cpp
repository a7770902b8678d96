#include "ImageDestination.h"

#include "output/PlanExecutor.h"
#include "platform/FileSystem.h"

namespace {

// A song that is a link goes in as the file it leads to: the image library would add the link
// itself, which leads nowhere on the disc.
std::string SongFile(const std::string& song)
{
    if (!platform::IsSymbolicLink(song)) {
        return song;
    }
    std::string resolved = platform::CanonicalPath(song);
    return resolved.empty() ? song : resolved;
}

} // namespace

CImageDestination::CImageDestination(size_t songs)
    : m_sources(songs)
{ }

// The song must still be there and readable in its turn, as for a copy: one that is gone fails
// alone, where the image library would fail the whole image on it.
int CImageDestination::TakeAsItIs(
    size_t index, const std::string& song, const std::string&, platform::FileCopier&, std::string&)
{
    const int error = platform::OpensForReading(song);
    if (error == 0) {
        m_sources[index] = song;
    }
    return error;
}

std::vector<DiscFile> CImageDestination::PlannedFiles(const JobPlan& job)
{
    std::vector<DiscFile> files;
    files.reserve(job.copies->songs.size() + 1);
    for (const PlannedSong& planned : job.copies->songs) {
        // What is to be made has no file yet.
        const bool asItIs = planned.action != PlannedSong::Action::kConvert;
        files.push_back({planned.name, asItIs ? SongFile(job.songs.present[planned.song]) : std::string(),
            job.copies->LikelyBytes(planned, job.songs)});
    }
    return files;
}

std::vector<DiscFile> CImageDestination::Files(
    const JobPlan& job, const CPlanExecutor& executor, bool withPlaylist) const
{
    std::vector<DiscFile> files;
    files.reserve(job.copies->songs.size() + 1);
    for (size_t index = 0; index < job.copies->songs.size(); ++index) {
        const std::string& made = executor.Destination(index);
        if (made.empty()) {
            continue;
        }
        const std::string path = m_sources[index].empty() ? made : SongFile(m_sources[index]);
        const std::optional<platform::SourceFile> file = platform::RegularFile(path);
        files.push_back({made.substr(job.target.size()), path,
            file ? file->size : job.songs.files[job.copies->songs[index].song].size});
    }
    if (withPlaylist && !job.playlist.empty()) {
        const std::string path = job.target + job.playlist;
        if (const std::optional<platform::SourceFile> file = platform::RegularFileItself(path)) {
            files.push_back({job.playlist, path, file->size});
        }
    }
    return files;
}
