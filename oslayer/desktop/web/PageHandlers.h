#pragma once
// The event handlers of a dialog's markup, made into data for the frame's script. A dialog's frame
// runs no inline script, so that nothing that reached a page's markup can run there; the pages'
// own handlers only call the functions of the page's script with fixed arguments
// (onMouseOver="MM_swapImage('Remove','','b_remove_f2.png',1)"), and those calls are kept as
// data-vq-on<event> attributes that the frame's script binds. Every other handler is dropped.
#include <optional>
#include <string>

namespace os::desktop::web {

// The data the frame's script binds for one handler's text (its attribute value, character
// references already read): a JSON array of calls, each {"call": name, "args": [...]}, where an
// argument is a string, number, true, false or null, or {"this": true} for the element. None when
// the text is anything but a sequence of such calls.
std::optional<std::string> handlerCalls(const std::string& script);

// `html` (a document or a fragment) with every on<event> attribute of its tags replaced by its
// data-vq-on<event> attribute, or dropped when it is no such call; data-vq-on<event> attributes
// already there are dropped too, so the frame binds only what came from a handler. Text, comments
// and the content of script and style elements pass unchanged.
std::string bindPageHandlers(const std::string& html);

// True for an attribute name that the frame must not get as it stands: an inline handler or the
// data the frame binds.
bool isHandlerAttribute(const std::string& name);

}  // namespace os::desktop::web
