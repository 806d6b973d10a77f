#include "embedded_pages.hpp"

#include <brotli/decode.h>

namespace quorvex::window {

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.plain_size, '\0');
  std::size_t size = out.size();
  const auto rc = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size) {
    return fail(CoreError::invalid_data(fmt::format("embedded file {} is damaged", file.path)));
  }
  return out;
}

PageSource embedded_page_source() {
  return [](std::string_view path) -> std::optional<PageFile> {
    if (path.empty() || path == "/") path = "/index.html";
    for (const EmbeddedFile& file : embedded_files()) {
      if (file.path != path) continue;
      auto body = decompress(file);
      if (!body) return std::nullopt;
      return PageFile{std::string(content_type_for(path)), std::move(*body)};
    }
    return std::nullopt;
  };
}

}  // namespace quorvex::window
