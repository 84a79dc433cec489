// The three handlers: the extraction behind 解析 and the two list actions.
#include "app/handlers.h"

#include "app/settings.h"
#include "app/start_window.h"
#include "platform/files.h"
#include "platform/process_events.h"
#include "platform/window/window_runtime.h"
#include "text/marker_cuts.h"
#include "text/text.h"
#include "text/utf8_to_gbk.h"
#include "web/http_request.h"

namespace {

// Where the lesson links stand in the directory page: "<a href=" and a
// double quote in front, a double quote and a space behind.
const Text kLinkStart = "<a href=\"";
const Text kLinkEnd = "\" ";

// The lesson page's video-list literal and the key inside it.
const Text kVideoListStart =
    "var vlist = ['/?mod=video&act=play&do=file&sf=bd&id=0&";
const Text kVideoListEnd = "'];";
const Text kKeyStart = "key1=";
const Text kKeyEnd = "&pv=";

const Text kCopied =
    "\xD2\xD1\xB8\xB4\xD6\xC6\xB5\xBD\xBC\xF4\xBC\xAD\xB0\xE5";  // 已复制到剪辑板
const Text kCopyFailed =
    "\xB8\xB4\xD6\xC6\xCA\xA7\xB0\xDC\xA3\xA1";  // 复制失败！
const Text kExported =
    "\xB5\xBC\xB3\xF6\xCD\xEA\xB1\xCF\xA3\xA1";  // 导出完毕！
const Text kExportFailed =
    "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xA1";  // 导出失败！

// The directory request for a typed course address: `sid` between siteRoot
// and the next "-", `courseid` between the first "-" and the next ".", both
// exact and as typed; a missing one is left empty and asked for all the same.
Text directoryAddress(const Text& typedAddress) {
  const Text sid = textBetween(typedAddress, siteRoot(), "-");
  const Text courseid = textBetween(typedAddress, "-", ".");
  return siteRoot() + "?mod=course&act=show&do=dirBrief&sid=" + sid +
         "&courseid=" + courseid + "&r=0.27450832135372777";
}

// The video's address on the video server for a lesson page: videoRoot, then
// byte 1, bytes 2-3 and bytes 4-5 of key1 as folders, then key1 ".mp4". A
// page without the key still gives an address, without it.
Text downloadAddress(const Text& lessonPage) {
  const Text videoList =
      textBetween(lessonPage, kVideoListStart, kVideoListEnd);
  const Text key1 = textBetween(videoList, kKeyStart, kKeyEnd);
  return videoRoot() + leftText(key1, 1) + "/" + middleText(key1, 2, 2) + "/" +
         middleText(key1, 4, 2) + "/" + key1 + ".mp4";
}

}  // namespace

void extractDownloadLinks() {
  StartWindow& window = startWindow();
  platform::clearListItems(window.超级列表框1);
  const Text typed = platform::editText(window.编辑框1);

  const Text directoryPage = utf8ToGbk(httpRequest(directoryAddress(typed), 0));
  TextArray links;
  collectBetween(directoryPage, kLinkStart, kLinkEnd, links);

  // Pending messages are handled while the links are collected and after
  // each row; a close there ends the extraction at once, before any further
  // request, and nothing of the destroyed window is touched.
  if (!platform::isAlive(window.window)) return;
  for (int i = 1; i <= static_cast<int>(links.size()); ++i) {
    const Text lessonPage = toText(httpRequest(links[i - 1]));
    // The row index is the one the list gives: a nested extraction may have
    // put rows of its own above this one's.
    const int row = platform::insertListItem(window.超级列表框1);
    platform::setListItemText(window.超级列表框1, row, 0, toText(i));
    platform::setListItemText(window.超级列表框1, row, 1,
                              downloadAddress(lessonPage));
    platform::processEvents();
    if (!platform::isAlive(window.window)) return;
  }
}

void copySelectedLink() {
  StartWindow& window = startWindow();
  const int row = platform::selectedIndex(window.超级列表框1);
  if (row == -1) return;
  const Text address = platform::getListItemText(window.超级列表框1, row, 1);
  platform::messageBox(platform::setClipboardText(address) ? kCopied
                                                           : kCopyFailed);
}

void exportLinksToFile(int /*x*/, int /*y*/, int /*keys*/) {
  StartWindow& window = startWindow();
  if (platform::selectedIndex(window.超级列表框1) == -1) return;
  if (!platform::showFileDialog(window.通用对话框1)) return;

  Text name = platform::dialogFileName(window.通用对话框1);
  if (findText(name, ".txt") == -1) {
    name += ".txt";
    platform::setDialogFileName(window.通用对话框1, name);
  }

  // A file that cannot be made afresh is left alone: writing the lines over
  // its old content would leave a mixture of both.
  bool complete = platform::writeBytesToFile(name, ByteBuffer());
  const int file = complete ? platform::openFile(name) : 0;
  complete = complete && file != 0;
  if (file != 0) {
    const int rows = platform::listItemCount(window.超级列表框1);
    for (int row = 0; row < rows; ++row) {
      const Text line =
          platform::getListItemText(window.超级列表框1, row, 1) + "\r\n";
      complete = platform::writeTextToFile(file, line) && complete;
    }
    // A write error the system reports only on closing counts too.
    complete = platform::closeFile(file) && complete;
  }
  platform::messageBox(complete ? kExported : kExportFailed);
}
