// Process-wide state of the configuration tool.
#pragma once

#include <windows.h>

#include <string>

namespace cfgtool {

struct ToolState {
    HANDLE instanceMutex = nullptr;  // KVCXHNCXCONFIGURATION, kept until the end
    UINT exitMessage = 0;            // "ExitKVCXHNConfigMsg"
    std::wstring toolFolder;         // ends in a backslash
    HBITMAP frameHead = nullptr;     // 129
    HBITMAP frameBody = nullptr;     // 130
    HBITMAP frameTail = nullptr;     // 131
};

ToolState& Tool();

// The folder of a file's path, with its trailing backslash.
std::wstring FolderOf(const std::wstring& path);
// The folder that holds a folder ("C:\P\Kvcxhncfg\" gives "C:\P\"), whatever
// the inner folder is called or however long its name is.
std::wstring ParentFolder(const std::wstring& folder);

}  // namespace cfgtool
