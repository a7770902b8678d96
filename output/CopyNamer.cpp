#include "CopyNamer.h"

#include <algorithm>
#include <charconv>

#include "platform/PathParts.h"

namespace {

// The number of characters of a count written in decimal: 7 gives 1, 100 gives 3. Numbers are
// zero-padded to the width of their count, as the format "%.<width>d" writes them.
int WidthOf(int count)
{
    char digits[16];
    return static_cast<int>(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
}

// Appends a non-negative number zero-padded to width, without a format string to parse per song.
void AppendPadded(std::string& out, int value, int width)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    if (length < width) {
        out.append(static_cast<size_t>(width - length), '0');
    }
    out.append(digits, static_cast<size_t>(length));
}

} // namespace

// A stored subfolder count below 1 would divide by zero; such a job uses one subfolder instead.
CCopyNamer::CCopyNamer(
    std::string targetDir, int presentCount, const OutputSettings& settings, platform::NamePolicy policy)
    : m_targetDir(std::move(targetDir))
    , m_policy(std::move(policy))
    , m_split(settings.split)
    , m_subdirCount(std::max(1, settings.subdirCount))
    , m_renumberMethod(settings.renumberMethod)
    , m_quota(m_split ? presentCount / m_subdirCount : 0)
    , m_remainder(m_split ? presentCount % m_subdirCount : 0)
    , m_currentFolder(m_targetDir)
    , m_fileNumberWidth(WidthOf(presentCount))
{
    // A player that takes at most so many files a folder: where one folder, or the even split,
    // would hold more, numbered folders are filled up to the limit in playlist order.
    const int limit = settings.player.filesPerFolder;
    const int fullest = m_split ? m_quota + (m_remainder > 0 ? 1 : 0) : presentCount;
    if (limit > 0 && fullest > limit) {
        m_split = true;
        m_subdirCount = (presentCount + limit - 1) / limit;
        m_quota = limit;
        m_remainder = 0;
    }
    m_folderNumberWidth = WidthOf(m_subdirCount);
}

const std::string& CCopyNamer::NextFolder(bool& isNew)
{
    isNew = false;
    if (m_split && m_folderNumber > m_lastCreatedFolder) {
        std::string name;
        AppendPadded(name, m_folderNumber, m_folderNumberWidth);
        m_currentFolder.assign(m_targetDir).append(m_policy.Accept(name, {}, {})).append(1, platform::kNativeSeparator);
        m_lastCreatedFolder = m_folderNumber;
        isNew = true;
    }
    return m_currentFolder;
}

const std::string& CCopyNamer::NumberText()
{
    m_numberText.clear();
    AppendPadded(m_numberText, m_runningNumber, m_fileNumberWidth);
    return m_numberText;
}

// The length of the leading number of a title whose first digits run so far: a disc and track
// pair ("1-02 Solar Wind") reads as one number, which is replaced whole.
size_t CCopyNamer::LeadingNumberLength(std::string_view title, size_t digits)
{
    if (digits + 1 < title.size() && title[digits] == '-') {
        int length = 0;
        if (FindNumber(title.substr(digits + 1), length) == 0) {
            return digits + 1 + static_cast<size_t>(length);
        }
    }
    return digits;
}

std::string_view CCopyNamer::NewTitle(std::string_view title, const std::string& numberText)
{
    int length = 0;
    const int start = FindNumber(title, length);
    m_numberStart = std::string_view::npos;
    switch (m_renumberMethod) {
    case 1: // add prefix
        m_numberStart = 0;
        m_title.assign(numberText).append(1, '_').append(title);
        return m_title;
    case 2: // replace the first number; a title without one stays as it is
        if (start < 0) {
            return title;
        }
        m_numberStart = static_cast<size_t>(start);
        m_title.assign(title.substr(0, static_cast<size_t>(start)))
            .append(numberText)
            .append(title.substr(std::min(title.size(), static_cast<size_t>(start + length))));
        return m_title;
    case 3: // smart: replace a leading number, else add a prefix
        m_numberStart = 0;
        if (start == 0 && static_cast<size_t>(length) < title.size()) {
            m_title.assign(numberText).append(title.substr(LeadingNumberLength(title, static_cast<size_t>(length))));
        } else {
            // No leading number, or a title of digits alone ("1999"), which is the song's title.
            m_title.assign(numberText).append(1, '_').append(title);
        }
        return m_title;
    default: // 0, and any unknown method: the title unchanged
        return title;
    }
}

const std::string& CCopyNamer::NameNext(
    std::string_view song, std::string& destination, bool& newFolder, std::string_view extension)
{
    const std::string& folder = NextFolder(newFolder);
    if (newFolder) {
        m_taken.clear(); // the folders are filled one after the other: names clash only within one
        m_nextCopy.clear();
    }
    const platform::PathParts::View parts = platform::PathParts::SplitView(song);
    const std::string_view ext = extension.empty() ? parts.ext : extension;
    const std::string& numberText = NumberText();
    const std::string_view title = NewTitle(parts.fname, numberText);
    const size_t numberLength = m_numberStart == std::string_view::npos ? 0 : numberText.size();
    // The search for a free " (n)" starts where the last copy of the same name left it, so that a
    // name listed many times costs one try per copy, not one per earlier copy.
    std::string name = m_policy.Accept(title, {}, ext, m_numberStart, numberLength);
    const auto [next, first] = m_nextCopy.try_emplace(m_policy.Key(name), 1);
    std::string suffix;
    for (int copy = next->second;; ++copy) {
        if (copy > 1) {
            suffix.assign(" (").append(std::to_string(copy)).append(")");
            name = m_policy.Accept(title, suffix, ext, m_numberStart, numberLength);
        }
        if (m_taken.insert(m_policy.Key(name)).second) {
            next->second = copy + 1;
            destination.assign(folder).append(name);
            return numberText;
        }
    }
}

void CCopyNamer::Advance()
{
    ++m_runningNumber;
    if (!m_split) {
        return;
    }
    ++m_countInFolder;
    // The first m_remainder subfolders take one song more than the quota.
    if (m_countInFolder > m_quota + 1 || (m_countInFolder == m_quota + 1 && m_remainder < m_lastCreatedFolder)) {
        ++m_folderNumber;
        m_countInFolder = 1;
    }
}

int CCopyNamer::FindNumber(std::string_view title, int& length)
{
    // The scan includes the position of the terminating zero, so that a run reaching the end of
    // the title is closed there.
    int start = -1;
    length = -1;
    for (size_t i = 0; length < 0 && i <= title.size(); ++i) {
        const char c = i < title.size() ? title[i] : '\0';
        if (c >= '0' && c <= '9') {
            if (start < 0) {
                start = static_cast<int>(i);
            }
        } else if (start >= 0) {
            length = static_cast<int>(i) - start;
        }
    }
    return start;
}
