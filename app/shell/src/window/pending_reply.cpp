#include "pending_reply.hpp"

#include <webkit2/webkit2.h>

#include <utility>

#include "json_text.hpp"

namespace quorvex::window {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::PendingReply(PendingReply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::exchange(other.context_, nullptr)) {}

PendingReply& PendingReply::operator=(PendingReply&& other) noexcept {
  if (this != &other) {
    if (!answered()) reject(json_string("reply dropped"));
    release();
    reply_ = std::exchange(other.reply_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

PendingReply::~PendingReply() {
  if (!answered()) reject(json_string("reply dropped"));
  release();
}

void PendingReply::resolve(std::string_view value_json) { send(resolved_envelope(value_json)); }

void PendingReply::reject(std::string_view error_json) { send(rejected_envelope(error_json)); }

void PendingReply::send(const std::string& envelope) {
  if (answered()) return;
  JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

void PendingReply::release() {
  if (reply_ != nullptr) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
  if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
}

std::string resolved_envelope(std::string_view value_json) {
  std::string out = "{\"ok\":";
  out.append(value_json);
  out += '}';
  return out;
}

std::string rejected_envelope(std::string_view error_json) {
  std::string out = "{\"err\":";
  out.append(error_json);
  out += '}';
  return out;
}

}  // namespace quorvex::window
