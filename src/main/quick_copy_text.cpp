/*
 * Composes the quick window's copy text without a web view, by running a script from the embedded
 * resource bundle in a standalone JavaScriptCore context. The script is found in the bundle linked
 * between the two extern symbols and evaluated once per process, and its VextralCli.quickCopyText
 * function is kept. Each call converts the engine output the way the bridge would, then calls that
 * function with the compose flag. A load failure is kept and returned by every later call.
 */
#include "main/quick_copy_text.h"

#include <gio/gio.h>
#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

// The bundle's bytes lie between these two symbols, so their difference is its size.
extern "C" const char vextral_ui_bundle_start[];
extern "C" const char vextral_ui_bundle_end[];

namespace vextral {
namespace {

constexpr const char* kScriptPath = "/ui/cli/quick-copy-text.js";

// The script's text from the bundle compiled into the executable.
Result<std::string> embedded_script() {
  // Wraps the linked bytes without copying them; they stay in the executable for the whole
  // process.
  GBytes* data = g_bytes_new_static(
      vextral_ui_bundle_start, static_cast<gsize>(vextral_ui_bundle_end - vextral_ui_bundle_start));
  GResource* bundle = g_resource_new_from_data(data, nullptr);
  g_bytes_unref(data);
  if (!bundle) return make_error("the embedded pages are unreadable");
  GBytes* script =
      g_resource_lookup_data(bundle, kScriptPath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  g_resource_unref(bundle);
  if (!script) return make_error("this build carries no text composition (run `make ui`)");
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(script, &size));
  // The script is copied into a std::string before its bytes are released.
  std::string text(bytes, size);
  g_bytes_unref(script);
  return text;
}

std::string exception_text(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  std::string text = exception ? jsc_exception_get_message(exception) : "unknown script error";
  // Clearing the exception stops an error from one call being seen again by the next check on the
  // shared context.
  jsc_context_clear_exception(context);
  return text;
}

struct Composer {
  JSCContext* context = nullptr;
  JSCValue* function = nullptr;
  std::string error;
};

Composer load_composer() {
  Composer composer;
  auto script = embedded_script();
  if (!script) {
    composer.error = script.error();
    return composer;
  }
  composer.context = jsc_context_new();
  JSCValue* done =
      jsc_context_evaluate(composer.context, script->data(), static_cast<gssize>(script->size()));
  // Only whether the script raised an exception matters; its own result value is dropped.
  if (done) g_object_unref(done);
  if (jsc_context_get_exception(composer.context)) {
    composer.error = exception_text(composer.context);
    return composer;
  }
  // The script must define a global VextralCli object whose quickCopyText property is a function.
  JSCValue* module = jsc_context_get_value(composer.context, "VextralCli");
  JSCValue* function = module ? jsc_value_object_get_property(module, "quickCopyText") : nullptr;
  if (module) g_object_unref(module);
  if (!function || !jsc_value_is_function(function)) {
    if (function) g_object_unref(function);
    composer.error = "the embedded text composition has no quickCopyText";
    return composer;
  }
  composer.function = function;
  return composer;
}

// The engine's text as the quick window receives it: the bridge writes replies with invalid
// UTF-8 replaced by U+FFFD, and JavaScriptCore would turn such text into an empty string.
std::string as_the_bridge_sends_it(const std::string& text) {
  // Dumping with replace turns each invalid UTF-8 sequence into U+FFFD, so a lone byte 0xFF comes
  // back as the three bytes EF BF BD.
  auto dumped = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(dumped).get<std::string>();
}

}  // namespace

Result<std::string> quick_copy_text(const std::string& engine_output, bool compose) {
  // One context for the process: loading the script costs more than composing one result.
  static Composer composer = load_composer();
  if (!composer.function) return make_error(composer.error);
  // The text goes in as an argument, never pasted into script source.
  std::string input = as_the_bridge_sends_it(engine_output);
  JSCValue* result = jsc_value_function_call(composer.function, G_TYPE_STRING, input.c_str(),
                                             G_TYPE_BOOLEAN, compose ? TRUE : FALSE, G_TYPE_NONE);
  if (jsc_context_get_exception(composer.context)) {
    if (result) g_object_unref(result);
    return make_error(exception_text(composer.context));
  }
  // A non-string result, such as undefined, counts as an error rather than as empty text.
  if (!result || !jsc_value_is_string(result)) {
    if (result) g_object_unref(result);
    return make_error("the text composition returned no text");
  }
  char* text = jsc_value_to_string(result);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(result);
  return out;
}

}  // namespace vextral
