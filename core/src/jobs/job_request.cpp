#include "quorvex/jobs/job_request.hpp"

#include "files/path_text.hpp"

namespace quorvex {

std::string file_name_label(std::string_view path) {
  return files::last_name_text(std::filesystem::path(std::string(path))).value_or(std::string());
}

std::string after_last_slash_label(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace quorvex
