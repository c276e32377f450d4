/*
 * Holds the tool's single shared state and the system handles in it. LoadIoLibrary and
 * MapBoardType fill it, BoardType reads the mapped value, and ReleaseTool gives the handles back.
 * A failed load or mapping leaves a null member, which later calls test for.
 */
#include "light_editor/tool_state.h"

#include "kvio_exports.h"
#include "panel_shared.h"

namespace light {

ToolState& Tool() {
    static ToolState state;
    return state;
}

// toolFolder must end with a backslash, because the parent step is appended as is. FALSE means the
// shared block was unavailable; the library then stays loaded until ReleaseTool.
BOOL LoadIoLibrary(ToolState& tool) {
    // The panel's folder holds the library; taken by its full path, never
    // from the current folder.
    std::wstring path = tool.toolFolder + L"..\\" + KVIO_DLL_NAME;
    tool.IoLibrary = ::LoadLibraryW(path.c_str());
    if (!tool.IoLibrary) return TRUE;  // not reported; "Program" then fails
    // The panel publishes the block; a tool only opens it.
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_SMBUS_INFO);
    if (!mapping) return FALSE;
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(SmbusInfo));
    if (!view) {
        ::CloseHandle(mapping);
        return FALSE;
    }
    SmbusInfo info;
    ::CopyMemory(&info, view, sizeof info);
    // These are copies, so later changes to the block are not seen.
    tool.SmbusBase0 = info.base0;
    tool.SmbusBase1 = info.base1;
    tool.SmbusType = info.type;
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    return TRUE;
}

void MapBoardType(ToolState& tool) {
    // Opens the block if the name already exists; a new one starts zeroed, so BoardType gives 0
    // until it is written.
    tool.boardTypeMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                 sizeof(BoardTypeBlock), HP_MAP_BOARD_TYPE);
    if (!tool.boardTypeMapping) return;
    tool.BoardTypeView = static_cast<volatile DWORD*>(
        ::MapViewOfFile(tool.boardTypeMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BoardTypeBlock)));
}

void ReleaseTool(ToolState& tool) {
    if (tool.BoardTypeView) ::UnmapViewOfFile(const_cast<DWORD*>(tool.BoardTypeView));
    // Members are cleared, so a second call does nothing and BoardType returns 0.
    tool.BoardTypeView = nullptr;
    if (tool.boardTypeMapping) ::CloseHandle(tool.boardTypeMapping);
    tool.boardTypeMapping = nullptr;
    if (tool.IoLibrary) ::FreeLibrary(tool.IoLibrary);
    tool.IoLibrary = nullptr;
}

DWORD BoardType(const ToolState& tool) { return tool.BoardTypeView ? *tool.BoardTypeView : 0; }

}  // namespace light
