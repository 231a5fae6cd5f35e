#pragma once

// The program's message box and the application's error box.

#include <functional>
#include <string>

namespace platform {

enum class BoxKind { Message, Error };

// The program's message: modal, captioned with the application title, the
// text, one OK button, no icon, centred on the screen.
void showMessage(const std::string &text);
// The same with details below the text, which the user opens with the box's
// "Show Details..." button; empty details give the plain message.
void showMessage(const std::string &text, const std::string &details);
// The same with a second, smaller line under the text (an observer sees it
// after a blank line).
void showMessage(const std::string &text, const std::string &details, const std::string &informative);

// The application's error box: captioned with the application title, an error
// icon, one OK button; the text goes through withFullStop.
void showError(const std::string &text);

// The text with a full stop appended when its last byte sorts after "."
// (a letter or digit does; ".", "!" and ")" do not); an empty text gets none.
std::string withFullStop(const std::string &text);

// The caption of every box. Until one is set, the application's display name.
void setApplicationTitle(const std::string &title);
std::string applicationTitle();

// Tests observe and answer every box through one place: while an observer is
// set, boxes are not shown; it receives the kind, caption and final text.
using BoxObserver = std::function<void(BoxKind, const std::string &caption, const std::string &text)>;
void setBoxObserver(BoxObserver observer);
// While set, it receives the details of every box (empty for none) just
// before the box observer receives the box.
void setDetailsObserver(std::function<void(const std::string &details)> observer);

// Runs an event handler. An exception escaping it is shown by showError (a
// std::exception with its what()), the rest of the handler is skipped and the
// program goes on.
void runGuarded(const std::function<void()> &handler);

} // namespace platform
