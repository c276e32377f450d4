// Files and strings for test programs.
#pragma once

#include <string>

namespace test_support {

// Removes a folder and everything below it; missing folders are fine.
void RemoveTree(const std::wstring& dir);
// Copies a folder tree; false when a file or the source could not be read.
bool CopyTree(const std::wstring& from, const std::wstring& to);
// Creates each folder of rel ("a\\b\\c") under root; the deepest one's path.
std::wstring MakeFolders(const std::wstring& root, const std::wstring& rel);
bool Exists(const std::wstring& path);
// A fresh copy of the installed layout for a test: root emptied and made,
// the installed folder copied to folder (below root; a trailing backslash is
// fine) and the driver files that lie beside the installed folder copied
// into root. False when the tree could not be copied.
bool CopyInstalledLayout(const std::wstring& installed, const std::wstring& root, std::wstring folder);
// The whole file; empty when it cannot be opened (shared with a writer).
std::string ReadText(const std::wstring& path);
// Replaces the file with text.
void WriteText(const std::wstring& path, const std::string& text);
// Adds text at the end of the file, creating it; readers may hold it open.
void AppendText(const std::wstring& path, const std::string& text);
// Narrow copy for messages; with `unknown` set, non-ASCII becomes that char.
std::string Narrow(const std::wstring& w, char unknown = 0);

}  // namespace test_support
