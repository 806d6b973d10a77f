#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "embedded_pages.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex::window {
namespace {

namespace fs = std::filesystem;

// The folder the page set was packed from (app/web/dist, or the placeholder page).
const fs::path kPageDir = QUORVEX_PAGE_DIR;

TEST(PageSet, EveryEntryDecompressesToItsBuiltFile) {
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(kPageDir)) {
    if (entry.is_regular_file()) built.insert("/" + entry.path().lexically_relative(kPageDir).generic_string());
  }
  std::set<std::string> packed;
  for (const EmbeddedFile& file : embedded_files()) {
    packed.insert(std::string(file.path));
    auto plain = decompress(file);
    ASSERT_TRUE(plain) << file.path;
    EXPECT_EQ(*plain, testing::read_file(kPageDir / std::string(file.path.substr(1)))) << file.path;
    EXPECT_LT(file.brotli.size(), file.plain_size + 16) << file.path;
  }
  EXPECT_EQ(packed, built);
  EXPECT_TRUE(packed.contains("/index.html"));
}

TEST(PageSet, IndexNamesOnlyFilesOfTheTable) {
  const auto source = embedded_page_source();
  const auto index = source("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_EQ(source("/")->body, index->body);

  const std::regex linked(R"re((?:src|href)="(/assets/[^"]+)")re");
  for (std::sregex_iterator it(index->body.begin(), index->body.end(), linked), end; it != end; ++it) {
    const std::string path = (*it)[1];
    const auto file = source(path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->content_type, content_type_for(path));
  }
  EXPECT_FALSE(source("/missing.js"));
  EXPECT_FALSE(source("/index.html/"));
}

TEST(PageSet, DamagedStreamIsAnErrorNotAPage) {
  const auto files = embedded_files();
  ASSERT_FALSE(files.empty());
  std::vector<std::uint8_t> bytes(files[0].brotli.begin(), files[0].brotli.end());
  bytes.resize(bytes.size() / 2);
  const EmbeddedFile cut{files[0].path, bytes, files[0].plain_size};
  EXPECT_FALSE(decompress(cut));
  const EmbeddedFile longer{files[0].path, files[0].brotli, files[0].plain_size + 1};
  EXPECT_FALSE(decompress(longer));
}

TEST(PageSet, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : {Case{"/index.html", "text/html"}, Case{"/assets/index-AbCd1234.js", "text/javascript"},
                        Case{"/assets/index-AbCd1234.css", "text/css"}, Case{"/assets/logo-AbCd1234.png", "image/png"},
                        Case{"/assets/mock-AbCd1234.js", "text/javascript"}, Case{"/x.svg", "image/svg+xml"},
                        Case{"/noext", "application/octet-stream"}, Case{"/dir.js/file", "application/octet-stream"}}) {
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace quorvex::window
