// Message boxes where nobody can see one: the box's caption and text go to
// the log (which turns them into UTF-8 at the stream) and the caller goes on
// at once, as an unseen box must never keep the program waiting. A box that
// asks is answered Cancel, so a caller's retry loop ends.
#pragma once

#include <string>

#include "engine/system/message_box.h"

namespace qel {

void logMessageBox(const std::string& text, const std::string& caption);
MessageBox::Choice logRetryBox(const std::string& text, const std::string& caption);

}  // namespace qel
