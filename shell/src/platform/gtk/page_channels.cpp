/*
 * Receives messages posted by page script and hands them to callbacks as typed values. Each public
 * function pairs a channel name with a reader, and the shared template connects the signal and
 * registers the channel. For each message the reader runs first and the callback only if it
 * succeeds, so a malformed message is dropped without a log line.
 */
#include "platform/gtk/page_channels.hpp"

#include <memory>
#include <string>

namespace velmora::gtk {

namespace {
// Connects `handler` to the channel's messages for as long as the content manager lives.
template <typename Message>
void listen(WebKitUserContentManager* content, const char* channel, std::function<void(Message)> handler,
            bool (*read)(JSCValue*, Message*)) {
  // Lives on the heap because it outlasts the call; the destroy notify given to the connection
  // deletes it together with the closure.
  struct listener {
    std::function<void(Message)> handler;
    bool (*read)(JSCValue*, Message*);
  };
  // The channel name is the signal's detail, so a handler connected to
  // script-message-received::callView sees that channel alone.
  const std::string signal = std::string("script-message-received::") + channel;
  g_signal_connect_data(
      content, signal.c_str(),
      reinterpret_cast<GCallback>(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* l = static_cast<listener*>(data);
        Message message{};
        if (l->read(webkit_javascript_result_get_js_value(result), &message)) l->handler(std::move(message));
      }),
      new listener{std::move(handler), read},
      +[](gpointer data, GClosure*) { delete static_cast<listener*>(data); }, GConnectFlags{});
  // Registered after the handler is connected, so no message can arrive while nobody listens.
  webkit_user_content_manager_register_script_message_handler(content, channel);
}

bool read_flag(JSCValue* value, bool* out) {
  // Without this check the conversion would follow JavaScript truthiness and turn 1 or "no" into
  // true.
  if (!jsc_value_is_boolean(value)) return false;
  *out = jsc_value_to_boolean(value);
  return true;
}

// A missing property comes back as undefined and fails the string check. An empty string is
// refused too, but only after it has been written to out.
bool read_string_property(JSCValue* object, const char* name, std::string* out) {
  // The property value and the converted text both belong to the caller, hence an owner for each
  // with its matching release function.
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> value(jsc_value_object_get_property(object, name),
                                                            g_object_unref);
  if (!value || !jsc_value_is_string(value.get())) return false;
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value.get()), g_free);
  *out = text.get();
  return !out->empty();
}

// Stops at the first bad property, so out may be half filled on failure: a message with a title
// but no action leaves the title set. The listener discards the whole value then.
bool read_texts(JSCValue* value, failure_page_texts* out) {
  return jsc_value_is_object(value) && read_string_property(value, "title", &out->title) &&
         read_string_property(value, "message", &out->message) &&
         read_string_property(value, "action", &out->action);
}
}  // namespace

void listen_for_call_view(WebKitUserContentManager* content, std::function<void(bool)> on_message) {
  listen<bool>(content, "callView", std::move(on_message), read_flag);
}

void listen_for_failure_page_texts(WebKitUserContentManager* content,
                                   std::function<void(failure_page_texts)> on_message) {
  listen<failure_page_texts>(content, "failurePage", std::move(on_message), read_texts);
}

}  // namespace velmora::gtk
