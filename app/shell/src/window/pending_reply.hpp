#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quorvex::window {

// The page's promise for one message, held until the command answers. Main thread only.
//
// WebKit crashes when a reply outlives the JavaScript context of its message, so both are
// referenced here. A reply dropped unanswered rejects the promise; a second answer is ignored.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  PendingReply(PendingReply&& other) noexcept;
  PendingReply& operator=(PendingReply&& other) noexcept;
  ~PendingReply();

  // value_json: the result as JSON text.
  void resolve(std::string_view value_json);
  // error_json: the rejection value as JSON text (for commands, a JSON string).
  void reject(std::string_view error_json);
  [[nodiscard]] bool answered() const { return reply_ == nullptr; }

 private:
  void send(const std::string& envelope);
  void release();

  WebKitScriptMessageReply* reply_ = nullptr;
  JSCContext* context_ = nullptr;
};

// What travels back to the bridge: {"ok":value} or {"err":value}, read by the page's invoke.
[[nodiscard]] std::string resolved_envelope(std::string_view value_json);
[[nodiscard]] std::string rejected_envelope(std::string_view error_json);

}  // namespace quorvex::window
