/*
 * Packs small files with Brotli into one blob, describes each by path, offset and sizes, and
 * checks what the asset lookup returns for a request path. Tests add files first and then build
 * the bundle, because the bundle is handed a pointer into the blob. The lookup cases cover the
 * fallbacks, the MIME types and percent-decoding, and the decoder is also tested alone.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "shell/assets.hpp"

namespace kestrune::shell {
namespace {

// A small packed bundle built the way the embed tool builds the real one.
class AssetsTest : public ::testing::Test {
protected:
    // Compresses one file and appends it to the blob. A failed ASSERT here returns from this
    // helper only, not from the test that called it.
    void add(std::string_view path, std::string content, bool corrupt = false) {
        std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
        std::string packed(size, '\0');
        // `size` goes in as the buffer's capacity and comes back as the number of bytes written,
        // which the resize below relies on.
        ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                          reinterpret_cast<const uint8_t*>(content.data()), &size,
                                          reinterpret_cast<uint8_t*>(packed.data())));
        packed.resize(size);
        // Half of the stream is cut off while the entry still records the full content size, so
        // the file is listed but cannot be unpacked.
        if (corrupt) packed.resize(packed.size() / 2);
        // The offset is the blob's size before this file is appended, so the entry must be
        // recorded first. The deque keeps references to earlier paths valid as more are added,
        // which a growing vector would not.
        files_.push_back({paths_.emplace_back(path), blob_.size(), packed.size(), content.size()});
        blob_ += packed;
    }
    EmbeddedAssets bundle() {
        // Call this after the last add(): growing the blob may move the bytes this pointer refers
        // to.
        return EmbeddedAssets(files_, reinterpret_cast<const unsigned char*>(blob_.data()), {});
    }

    std::deque<std::string> paths_;
    std::vector<EmbeddedFile> files_;
    std::string blob_;
};

struct LookupCase {
    const char* request;
    // Compared as a prefix and ended by the first NUL, so the font row checks just "wOF2" here;
    // its full length is checked separately.
    const char* content;
    const char* mime;
};

TEST_F(AssetsTest, LooksUpWithFallbacks) {
    add("/index.html", "main page");
    add("/approval.html", "approval page");
    add("/assets/main-x.js", "export {}");
    add("/assets/base-x.css", "body{}");
    // The explicit length of 6 keeps the NUL and the byte after it, which a plain C string would
    // lose.
    add("/assets/inter.woff2", std::string("wOF2\0\x01", 6));
    add("/THIRD-PARTY-NOTICES.txt", "licences");
    add("/docs/index.html", "docs");
    add("/a b.txt", "spaced");
    add("/caf\xC3\xA9.txt", "accent");
    add("/broken.html", "will not unpack", true);
    auto assets = bundle();

    // "/approval" is found as "/approval.html" and "/docs" as "/docs/index.html"; a path with no
    // match at all gets the main page, with that page's MIME type.
    const LookupCase cases[] = {
        {"", "main page", "text/html"},
        {"/", "main page", "text/html"},
        {"/index.html", "main page", "text/html"},
        {"/approval", "approval page", "text/html"},
        {"/approval.html/", "approval page", "text/html"},
        {"/docs", "docs", "text/html"},
        {"/assets/main-x.js", "export {}", "text/javascript"},
        {"/assets/base-x.css", "body{}", "text/css"},
        {"/assets/inter.woff2", "wOF2", "font/woff2"},
        {"/THIRD-PARTY-NOTICES.txt", "licences", "text/plain"},
        {"/a%20b.txt", "spaced", "text/plain"},
        {"/caf%C3%A9.txt", "accent", "text/plain"},
        {"/nowhere.js", "main page", "text/html"},
        {"/broken.html", "main page", "text/html"},  // an entry that does not unpack counts as absent
        {"/%ZZ", "main page", "text/html"},
    };
    for (const auto& c : cases) {
        auto asset = assets.get(c.request);
        ASSERT_TRUE(asset) << c.request;
        EXPECT_TRUE(asset->bytes.starts_with(c.content)) << c.request << " -> " << asset->bytes;
        EXPECT_EQ(asset->mime, c.mime) << c.request;
    }
    EXPECT_EQ(assets.get("/assets/inter.woff2")->bytes.size(), 6u);  // binary bytes come back whole
}

// With no "/index.html" in the bundle the last fallback has nothing to give, so an unknown path
// yields no asset.
TEST_F(AssetsTest, NothingWithoutAMainPage) {
    add("/approval.html", "approval page");
    auto assets = bundle();
    EXPECT_FALSE(assets.get("/missing"));
}

// FF can never occur in UTF-8, and C3 is a lead byte lacking its continuation, so each becomes
// U+FFFD (EF BF BD). Hex digits may be lower case, and a percent sign with no digits after it
// stays as it is.
TEST(DecodeRequestPathTest, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(decode_request_path("/x%FFy"), "/x\xEF\xBF\xBDy");
    EXPECT_EQ(decode_request_path("/%C3"), "/\xEF\xBF\xBD");
    EXPECT_EQ(decode_request_path("/%e2%82%ac"), "/\xE2\x82\xAC");
    EXPECT_EQ(decode_request_path("/100%"), "/100%");
}

}  // namespace
}  // namespace kestrune::shell
