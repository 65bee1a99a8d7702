#include <gtest/gtest.h>

#include "inspection/panel_fill.h"
#include "tests/support/fakes.h"

namespace quillory {
namespace {

using namespace std::string_literals;

// What a selected string parses to, and what the tick and the fill then open: exactly the path
// it names when it is a local photo (once each), else nothing, and the no-file message.
void expectOpens(const std::string& text, const std::optional<std::string>& path, bool local, bool photo) {
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 60)));
    const std::optional<Url> url = Url::fromString(text);
    EXPECT_EQ(url ? std::optional(url->path()) : std::nullopt, path);
    EXPECT_EQ(url && url->isLocalFile(), local);
    testing::FakeSelection selection;
    selection.items = {text};
    testing::FakeImageService images;
    testing::RecordingPanel panel;
    InlineReadQueue reads;
    Inspector inspector({selection, images, reads, {}, {}});
    inspector.setPanel(&panel);
    inspector.timer();
    inspector.FillPanel();
    EXPECT_EQ(images.opened, std::vector<std::string>(photo ? 2 : 0, path.value_or("")));
    EXPECT_EQ(panel.summary == kNoFileMessage, !photo);
    EXPECT_EQ(panel.version, "Quillory v(null), reads your photos, never changes them");  // no version
}

TEST(UrlSelection, opensOnlyTheLocalPhotoItNames) {
    const std::string k1MiB(1 << 20, 'b');
    const std::tuple<std::string, std::string, bool, bool> cases[] = {
        // text, path, local, photo
        // Local photos, named in unusual but valid ways; %C0%AF is an overlong "/": two bytes.
        {"file:///Users/me/My%20Photo.JPG", "/Users/me/My Photo.JPG", true, true},
        {"FILE://LocalHost/a/b.cr2", "/a/b.cr2", true, true},
        {"file://localhost:8080/a/b.CR2", "/a/b.CR2", true, true},
        {"file:///a/b.jpg?x=1#top", "/a/b.jpg", true, true},
        {"file:///a/%FF%FE%0A.jpg", "/a/\xFF\xFE\n.jpg", true, true},
        {"file:///a/%2F%C0%AF.jpg", "/a//\xC0\xAF.jpg", true, true},
        {"file:///a/%70%68%6F%74%6F%2E%6A%70%67", "/a/photo.jpg", true, true},
        {"file:///" + k1MiB + ".cr2", "/" + k1MiB + ".cr2", true, true},
        // Local, but not a photo: the extension is exactly one of four.
        {"file:///p/a.jpeg", "/p/a.jpeg", true, false},
        {"file:///p/a.Jpg", "/p/a.Jpg", true, false},
        {"file:///p/a.jpg.txt", "/p/a.jpg.txt", true, false},
        {"file:///photos/", "/photos", true, false},
        {"file:///", "/", true, false},
        // NUL would end the C path early and name another file.
        {"file:///a/pho%00to.jpg", "/a/pho\0to.jpg"s, false, false},
        {"file:///a%00/b.jpg", "/a\0/b.jpg"s, false, false},
        // Remote or relative; a scheme is a letter, then letters, digits, + - .
        {"http://example.com/a.jpg", "/a.jpg", false, false},
        {"file://user:secret@otherhost/a.jpg", "/a.jpg", false, false},
        {"svn+ssh://h/a.jpg", "/a.jpg", false, false},
        {"x-y.z://h/a.jpg", "/a.jpg", false, false},
        {"1x:/a.jpg", "1x:/a.jpg", false, false},
        {"a_b:/a.jpg", "a_b:/a.jpg", false, false},
        {"/a/b.jpg", "/a/b.jpg", false, false},
        {"b.jpg", "b.jpg", false, false},
        {"", "", false, false}};
    for (const auto& [text, path, local, photo] : cases) expectOpens(text, path, local, photo);
    // Not URLs: characters that may not stand in one, broken escapes.
    for (const char* text :
         {"file:///a/b c.jpg", "file:///a/b\n.jpg", "file:///a/\xC3\xBC.jpg", "file:///a/<b>.jpg",
          "file:///a/%zz.jpg", "file:///a/%%41.jpg", "file:///a/b.jpg%4", "file:///a/b.jpg%"})
        expectOpens(text, std::nullopt, false, false);
}

}  // namespace
}  // namespace quillory
