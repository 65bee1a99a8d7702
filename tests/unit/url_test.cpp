#include <gtest/gtest.h>

#include "inspection/panel_fill.h"
#include "tests/support/fakes.h"

namespace quillory {
namespace {

using namespace std::string_literals;

struct UrlCase {
    std::string text;
    std::optional<std::string> path = {};  // none: not a URL at all
    bool local = false;                    // a file: URL of this machine whose path can name a file
    bool photo = false;                    // local and named .jpg .JPG .cr2 .CR2
};
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text.substr(0, 60));
}

class UrlSelection : public ::testing::TestWithParam<UrlCase> {};

// A selected string opens exactly the path it names when it is a local photo (once for the
// tick, once for the fill), and nothing otherwise: the panel shows the no-file message.
TEST_P(UrlSelection, opensOnlyTheLocalPhotoItNames) {
    const UrlCase& c = GetParam();
    const std::optional<Url> url = Url::fromString(c.text);
    ASSERT_EQ(url ? std::optional(url->path()) : std::nullopt, c.path);
    EXPECT_EQ(url && url->isLocalFile(), c.local);

    testing::FakeSelection selection;
    selection.items = {c.text};
    testing::FakeImageService images;
    testing::RecordingPanel panel;
    InlineReadQueue reads;
    Inspector inspector({selection, images, reads, {}, {}});
    inspector.setPanel(&panel);
    inspector.timer();
    inspector.FillPanel();
    EXPECT_EQ(images.opened, std::vector<std::string>(c.photo ? 2 : 0, c.path.value_or("")));
    EXPECT_EQ(panel.summary == kNoFileMessage, !c.photo);
}

const std::string k4KiB(4096, 'a'), k1MiB(1 << 20, 'b');
const UrlCase kCases[] = {
    // Local photos, named in unusual but valid ways.
    {"file:///Users/me/My%20Photo.JPG", "/Users/me/My Photo.JPG", true, true},
    {"FILE://LocalHost/a/b.cr2", "/a/b.cr2", true, true},
    {"file://localhost:8080/a/b.CR2", "/a/b.CR2", true, true},
    {"file:///a/b.jpg?x=1#top", "/a/b.jpg", true, true},
    {"file:///a/%FF%FE%0A.jpg", "/a/\xFF\xFE\n.jpg", true, true},
    {"file:///a/%2F%C0%AF.jpg", "/a//\xC0\xAF.jpg", true, true},  // overlong "/": two bytes, no slash
    {"file:///a/%70%68%6F%74%6F%2E%6A%70%67", "/a/photo.jpg", true, true},
    {"file:///a/.jpg", "/a/.jpg", true, true},
    {"file:///p/shots.JPG/", "/p/shots.JPG", true, true},
    {"file:///a/" + k4KiB + ".jpg", "/a/" + k4KiB + ".jpg", true, true},
    {"file:///" + k1MiB + ".cr2", "/" + k1MiB + ".cr2", true, true},
    // Local, but not a photo: the extension is exactly one of four.
    {"file:///p/a.jpeg", "/p/a.jpeg", true},
    {"file:///p/a.Jpg", "/p/a.Jpg", true},
    {"file:///p/a.Cr2", "/p/a.Cr2", true},
    {"file:///p/a.jpg.txt", "/p/a.jpg.txt", true},
    {"file:///p.jpg/a", "/p.jpg/a", true},
    {"file:///photos/", "/photos", true},
    {"file:///", "/", true},
    // NUL would end the C path early and name another file.
    {"file:///a/pho%00to.jpg", "/a/pho\0to.jpg"s},
    {"file:///a%00/b.jpg", "/a\0/b.jpg"s},
    // Remote or relative; a scheme is a letter, then letters, digits, + - .
    {"http://example.com/a.jpg", "/a.jpg"},
    {"file://server/a.jpg", "/a.jpg"},
    {"file://[::1]/a.jpg", "/a.jpg"},
    {"file://user:secret@otherhost/a.jpg", "/a.jpg"},
    {"svn+ssh://h/a.jpg", "/a.jpg"},
    {"x-y.z://h/a.jpg", "/a.jpg"},
    {"1x:/a.jpg", "1x:/a.jpg"},
    {"a_b:/a.jpg", "a_b:/a.jpg"},
    {"/a/b.jpg", "/a/b.jpg"},
    {"b.jpg", "b.jpg"},
    {"", ""},
    // Not URLs: characters that may not stand in one, broken escapes.
    {"file:///a/b c.jpg"},
    {"file:///a/b\n.jpg"},
    {"file:///a/\xC3\xBC.jpg"},
    {"file:///a/<b>.jpg"},
    {"file:///a/%zz.jpg"},
    {"file:///a/%%41.jpg"},
    {"file:///a/b.jpg%4"},
    {"file:///a/b.jpg%"},
};
INSTANTIATE_TEST_SUITE_P(Strings, UrlSelection, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace quillory
