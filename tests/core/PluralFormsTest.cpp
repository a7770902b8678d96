#include <gtest/gtest.h>

#include "app/MessageCatalogue.h"

namespace {

using MessageCatalogue::Format;

// Counts of one read in the singular, each count of a text on its own; other counts keep the
// catalogue's texts.
TEST(PluralForms, EachCountTakesItsOwnForm)
{
    struct Row
    {
        std::string shown;
        std::string expected;
    };
    const Row rows[] = {
        {Format(MessageCatalogue::kFoundSongs, 1), "done. Found 1 song.\n"},
        {Format(MessageCatalogue::kFoundSongs, 0), "done. Found 0 songs.\n"},
        {Format(MessageCatalogue::kMissingCount, 1), "done. 1 file is missing.\n"},
        {Format(MessageCatalogue::kMissingCount, 21), "done. 21 files are missing.\n"},
        {Format(MessageCatalogue::kCopiedTo, 1, std::string("/s/")), "1 song was copied to /s/."},
        {Format(MessageCatalogue::kUpdated, 1, std::string("/s/"), 1),
            "1 song was copied to /s/, 1 was kept from before."},
        {Format(MessageCatalogue::kUpdated, 1, std::string("/s/"), 3),
            "1 song was copied to /s/, 3 were kept from before."},
        {Format(MessageCatalogue::kUpdated, 2, std::string("/s/"), 1),
            "2 songs were copied to /s/, 1 was kept from before."},
        {Format(MessageCatalogue::kConverted, 1, std::string("/s/"), 1),
            "1 song was copied to /s/ and converted to MP3."},
        {Format(MessageCatalogue::kConvertedAndUpdated, 1, std::string("/s/"), 1, 1),
            "1 song was copied to /s/ (1 converted to MP3), 1 was kept from before."},
        {Format(MessageCatalogue::kConvertedAndUpdated, 5, std::string("/s/"), 2, 1),
            "5 songs were copied to /s/, 2 of them converted to MP3, 1 was kept from before."},
        {Format(MessageCatalogue::kCopiesFailed, 1, std::string("/m/a.mp3"), std::string("Permission denied")),
            "1 song could not be copied: /m/a.mp3 (Permission denied).\n"},
        {Format(MessageCatalogue::kCopiesFailed, 2, std::string("/m/a.mp3"), std::string("Permission denied")),
            "2 songs could not be copied; the first: /m/a.mp3 (Permission denied).\n"},
        {Format(MessageCatalogue::kSubdirsIn, 2, std::string("/s/")), "2 subdirs in /s/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.shown, row.expected);
    }
}

// Every form of every text asks for the same strings and counts in the same order as the
// catalogue's text (a form may leave out counts at its end), whatever the counts: a form that
// asked for another would print garbage or read a number as a string.
TEST(PluralForms, EveryFormKeepsTheTextsPlaceholders)
{
    const auto placeholders = [](const std::string& text) {
        std::string found;
        for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 2)) {
            found += text[at + 1];
        }
        return found;
    };
    int checked = 0;
    for (int entry = 1; entry < 200; ++entry) {
        const std::string& text = MessageCatalogue::Load(entry);
        const std::string expected = placeholders(text);
        const auto counts = static_cast<size_t>(std::count(expected.begin(), expected.end(), 'd'));
        for (unsigned ones = 0; ones < (1u << counts); ++ones) {
            std::vector<int> numbers;
            for (size_t i = 0; i < counts; ++i) {
                numbers.push_back((ones >> i) & 1u ? 1 : 7);
            }
            const std::string form = PluralForms::Choose(text, numbers);
            const std::string got = placeholders(form);
            EXPECT_TRUE(expected.starts_with(got) && expected.find('s', got.size()) == std::string::npos)
                << "entry " << entry << ": " << form;
            checked += form != text;
        }
    }
    EXPECT_GT(checked, 20) << "the English forms were not loaded";
}

} // namespace
