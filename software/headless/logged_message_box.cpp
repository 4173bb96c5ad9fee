#include "software/headless/logged_message_box.h"

#include "engine/core/log.h"

namespace qel {

// Logs caption and text instead of showing a box; the retry variant does the same and always
// answers Cancel.
void logMessageBox(const std::string& text, const std::string& caption) {
    logMessage("%s: %s", caption.c_str(), text.c_str());
}

MessageBox::Choice logRetryBox(const std::string& text, const std::string& caption) {
    logMessageBox(text, caption);
    return MessageBox::Choice::Cancel;
}

}  // namespace qel
