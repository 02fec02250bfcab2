// The window helpers every page and the main dialog use.
#include "win/controls.h"

#include <algorithm>
#include <commctrl.h>
#include <shellapi.h>

#include "platform/wide_text.h"

HINSTANCE app_instance = nullptr;
HFONT text_font = nullptr;
// Open_site_page appends a page's path to this address, so it has to end where such a path can
// follow.
std::u16string site_address;

namespace {

// The bottom-left corner of a toolbar button, in screen coordinates (for menus under it).
POINT button_anchor(HWND toolbar, int command) {
    RECT rect = {};
    // TB_GETITEMRECT wants the button's index, not its command id, so the id is turned into one
    // first. The rectangle comes back in the toolbar's client coordinates, which ClientToScreen
    // then turns into the screen point TrackPopupMenu needs.
    const auto index = SendMessageW(toolbar, TB_COMMANDTOINDEX, command, 0);
    SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
    POINT corner = {rect.left, rect.bottom};
    ClientToScreen(toolbar, &corner);
    return corner;
}

void press_button(HWND toolbar, int command, bool pressed) {
    // The pressed state goes in the low word of lParam.
    SendMessageW(toolbar, TB_PRESSBUTTON, command, MAKELONG(pressed ? TRUE : FALSE, 0));
}

} // namespace

void set_control_text(HWND control, const std::u16string& text) {
    if (control == nullptr)
        return;
    SetWindowTextW(control, wide(text));
    // The font is sent after the text, and the TRUE makes the control redraw with it.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(text_font), TRUE);
}

std::u16string field_text(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    // A missing control and an empty one both end here, before any buffer is made.
    if (length <= 0)
        return {};
    // One unit more than the length, for the terminating zero GetWindowTextW writes. Only the
    // `got` units it reports are kept, and a negative count is taken as 0, so a shorter read gives
    // a shorter text rather than trailing zeros.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return from_wide(buffer.data(), static_cast<size_t>(std::max(got, 0)));
}

void open_site_page(const std::u16string& path) {
    // The joined address is cut to its first 255 units before it is handed to the shell.
    const std::u16string address = (site_address + path).substr(0, 255);
    ShellExecuteW(nullptr, L"open", wide(address), nullptr, nullptr, SW_SHOW);
}

UINT track_toolbar_menu(const PopupMenu& menu, HWND toolbar, int command, HWND owner) {
    const POINT corner = button_anchor(toolbar, command);
    press_button(toolbar, command, true);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command to `owner`.
    // The call blocks until the menu closes, which is why the button is released only after it.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, corner.x, corner.y, 0, owner, nullptr));
    press_button(toolbar, command, false);
    return chosen;
}
