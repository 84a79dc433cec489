// The handlers of the window's three events, run on the user-interface thread.
#pragma once

// 按钮1 clicked: from the typed course address to the listed download
// addresses.
void extractDownloadLinks();

// 超级列表框1 right click: copies the selected row's address to the clipboard.
void copySelectedLink();

// 超级列表框1 double click in the item area: exports every address to a text
// file. x, y and keys come with the event and are not looked at.
void exportLinksToFile(int x, int y, int keys);
