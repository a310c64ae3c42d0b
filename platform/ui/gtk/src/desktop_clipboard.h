// The desktop's clipboard (GTK's CLIPBOARD selection) as the toolkit's.
#pragma once

namespace orvel::ui::gtk::detail {

// Puts the desktop's clipboard in place of the process's own (Clipboard::general()).
void useDesktopClipboard();

}  // namespace orvel::ui::gtk::detail
