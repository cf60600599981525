// What the Viewer window's files share among themselves.
#pragma once
#include <string>

// The text the View dialog remembers between uses (the Help menu prefills
// it with the open log's name for one use).
std::string& view_viewdlgbuffer();
// Control ids of the Viewer's request dialogs.
inline constexpr int VIEW_DLG_TEXT = 101, VIEW_DLG_BROWSE = 102, VIEW_DLG_DOCS = 103, VIEW_DLG_NET = 104,
                     VIEW_DLG_ALL = 105;
// Control ids of the Viewer frame: buttons 0-6, the Find button, the command field.
inline constexpr int VIEW_FIND_ID = 7, VIEW_CMDFIELD_ID = 201;
