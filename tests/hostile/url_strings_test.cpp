// Selection strings that are not the file URLs they look like: no URL at all, broken or NUL
// escapes, remote schemes, paths of 4 KiB and more, names with line feeds and bytes that are
// not UTF-8. Each goes through the tick and the fill with the program's image service behind
// a recorder of the paths it is asked to open: only local photo paths are ever opened, and
// exactly the path the URL names.
#include <gtest/gtest.h>

#include "inspection/panel_fill.h"
#include "inspection/read_queue.h"
#include "platform/imageio/image_service_factory.h"
#include "tests/hostile/hostile_support.h"
#include "tests/support/fakes.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

// "{dir}" in a case stands for the test's folder; "{dir}" in `opens` for its path, in `url` for
// its URL form (the folder's name needs no escapes).
struct UrlCase {
    const char* name;
    std::string url;
    std::optional<std::string> opens;  // none: not a local photo, nothing may be opened
    bool exists = false;               // the opened path is a photo the test wrote
};
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class HostileUrl : public ::testing::TestWithParam<UrlCase> {
protected:
    HostileUrl() {
        for (const char* name : {"photo.jpg", "two\nlines.jpg", "\xFF\xFE not utf-8.jpg", "pho"})
            dir.copy("jpeg/bare.jpg", name);
    }

    std::string url() const { return expand(GetParam().url, dir.path().string()); }
    std::optional<std::string> opens() const {
        if (!GetParam().opens) return std::nullopt;
        return expand(*GetParam().opens, dir.path().string());
    }

    const support::TempDir dir;
    testing::RecordingImages images{imageio::makeImageService()};
    testing::FakeSelection selection;
    testing::RecordingPanel panel;
    std::vector<std::string> log;
    InlineReadQueue reads;
    Inspector inspector{
        {selection, images, reads, {}, [this](std::string_view line) { log.emplace_back(line); }}};
};

TEST_P(HostileUrl, opensOnlyTheLocalPhotoItNames) {
    selection.items = {url()};
    inspector.setPanel(&panel);
    inspector.timer();

    if (!opens()) {
        EXPECT_TRUE(log.empty()) << "a tick filled for something that is not a local photo";
        inspector.FillPanel();
        EXPECT_TRUE(images.opened.empty()) << images.opened.front();
        EXPECT_EQ(panel.summary, kNoFileMessage);
        EXPECT_TRUE(panel.previewHidden);
        EXPECT_FALSE(inspector.oldUrl());
        return;
    }
    EXPECT_EQ(log, std::vector<std::string>{"file change"});
    EXPECT_EQ(images.opened, std::vector<std::string>{*opens()});
    const fs::path path = *opens();
    std::error_code error;
    const bool exists = GetParam().exists && fs::is_regular_file(path, error);
    EXPECT_EQ(exists, GetParam().exists);
    const hostile::FillOutcome shown{panel.summary, panel.previewHidden, panel.pictureSet, panel.picture,
                                     inspector.oldUrl()->path()};
    EXPECT_EQ(hostile::unsoundness(shown, path, exists ? static_cast<std::int64_t>(fs::file_size(path)) : 0),
              "");
    EXPECT_EQ(shown.picture != nullptr, exists);
}

const std::string k4KiB = repeat("a", 4096);

const UrlCase kCases[] = {
    // Not a URL at all, or not a file URL.
    {"empty", "", std::nullopt},
    {"blanks", "not a url.jpg", std::nullopt},
    {"plainPath", "{dir}/photo.jpg", std::nullopt},
    {"relativeName", "photo.jpg", std::nullopt},
    {"rawLineFeed", "file://{dir}/two\nlines.jpg", std::nullopt},
    {"rawNonUtf8", "file://{dir}/\xFF\xFE not utf-8.jpg", std::nullopt},
    {"schemeOnly", "file:", std::nullopt},
    {"rootOnly", "file:///", std::nullopt},
    {"javascript", "javascript:alert('photo.jpg')", std::nullopt},
    {"dataUrl", "data:image/jpeg;base64,/9j/4AAQSkZJRg.jpg", std::nullopt},
    // Broken escapes.
    {"escapeOfOneDigit", "file://{dir}/photo%4.jpg", std::nullopt},
    {"escapeOfNoHexDigits", "file://{dir}/photo%zz.jpg", std::nullopt},
    {"percentAtTheEnd", "file://{dir}/photo.jpg%", std::nullopt},
    {"percentBeforeTheEnd", "file://{dir}/photo.jpg%0", std::nullopt},
    {"doublePercent", "file://{dir}/%%41photo.jpg", std::nullopt},
    // NUL in the path: the C path would end early and name another file ("pho").
    {"nulInName", "file://{dir}/pho%00to.jpg", std::nullopt},
    {"nulAtTheEnd", "file://{dir}/photo.jpg%00", std::nullopt},
    {"nulInFolder", "file://{dir}%00/photo.jpg", std::nullopt},
    // Remote schemes and other hosts.
    {"http", "http://photos.invalid/photo.jpg", std::nullopt},
    {"https", "https://photos.invalid{dir}/photo.jpg", std::nullopt},
    {"smb", "smb://server/share/photo.jpg", std::nullopt},
    {"sftp", "sftp://user@host{dir}/photo.jpg", std::nullopt},
    {"fileOnAnotherHost", "file://otherhost{dir}/photo.jpg", std::nullopt},
    {"fileOnAnIpHost", "file://[::1]{dir}/photo.jpg", std::nullopt},
    {"fileWithUserInfo", "file://user:secret@otherhost{dir}/photo.jpg", std::nullopt},
    {"missingSlashMakesFolderAHost", "file:/{dir}/photo.jpg", std::nullopt},
    // Local photos, named in unusual but valid ways.
    {"plainFileUrl", "file://{dir}/photo.jpg", "{dir}/photo.jpg", true},
    {"localhost", "file://localhost{dir}/photo.jpg", "{dir}/photo.jpg", true},
    {"upperCaseScheme", "FILE://{dir}/photo.jpg", "{dir}/photo.jpg", true},
    {"queryAndFragment", "file://{dir}/photo.jpg?size=1#top", "{dir}/photo.jpg", true},
    {"lineFeedsInName", "file://{dir}/two%0Alines.jpg", "{dir}/two\nlines.jpg", true},
    {"nonUtf8Name", "file://{dir}/%FF%FE%20not%20utf-8.jpg", "{dir}/\xFF\xFE not utf-8.jpg", true},
    {"everyByteEscaped", "file://{dir}/%70%68%6F%74%6F%2E%6A%70%67", "{dir}/photo.jpg", true},
    // Overlong UTF-8 for "/": kept as the two bytes it is, never read as a slash.
    {"overlongSlash", "file://{dir}/%C0%AFphoto.jpg", "{dir}/\xC0\xAFphoto.jpg"},
    {"missingFile", "file://{dir}/gone.jpg", "{dir}/gone.jpg"},
    {"nameOf4KiB", "file://{dir}/" + k4KiB + ".jpg", "{dir}/" + k4KiB + ".jpg"},
    {"pathOf4KiBInFolders", "file://{dir}" + repeat("/a", 2048) + ".jpg",
     "{dir}" + repeat("/a", 2048) + ".jpg"},
    {"pathOf4KiBEscaped", "file://{dir}/" + repeat("%41", 4096) + ".JPG",
     "{dir}/" + repeat("A", 4096) + ".JPG"},
    {"urlOf1MiB", "file://{dir}/" + repeat("b", 1 << 20) + ".cr2", "{dir}/" + repeat("b", 1 << 20) + ".cr2"},
};

INSTANTIATE_TEST_SUITE_P(Selection, HostileUrl, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UrlCase>& param) {
                             return std::string(param.param.name);
                         });

// Just under the limit of a path the system opens: a real photo at the end of a 4000-byte path.
TEST(Selection, photoAtTheEndOfAPathOfNearly4KiBIsShown) {
    const support::TempDir dir;
    fs::path folder = dir.path();
    while (folder.string().size() < 3800) folder /= repeat("f", 100);
    fs::create_directories(folder);
    const fs::path photo = folder / (std::string(4000 - folder.string().size() - 5, 'n') + ".jpg");
    support::writeFile(photo, support::readFile(support::data("jpeg/bare.jpg")));
    ASSERT_EQ(photo.string().size(), 4000u);

    const hostile::FillOutcome shown = hostile::fill({hostile::urlOf(photo)});
    EXPECT_EQ(hostile::unsoundness(shown, photo, static_cast<std::int64_t>(fs::file_size(photo))), "");
    EXPECT_NE(shown.picture, nullptr);
}

}  // namespace
}  // namespace quillory
