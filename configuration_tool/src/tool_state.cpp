/*
 * Keeps the tool's one shared state, built on the first call to Tool, and cuts folders out of
 * paths with their trailing separator kept.
 */
#include "configuration_tool/tool_state.h"

namespace cfgtool {

ToolState& Tool() {
    static ToolState state;
    return state;
}

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ParentFolder(const std::wstring& folder) {
    // With its trailing separator left on, FolderOf would return the same folder again.
    std::wstring inner = folder;
    while (!inner.empty() && (inner.back() == L'\\' || inner.back() == L'/')) inner.pop_back();
    return FolderOf(inner);
}

}  // namespace cfgtool
