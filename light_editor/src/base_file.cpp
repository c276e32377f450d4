/*
 * Turns the item model into the bytes of the base file and back, and keeps that file open without
 * sharing between operations. The bytes are a checksum word, an item count, and per item a name
 * length, the name's UTF-16 units, a speed, a step count and two bytes per step. Loading parses
 * everything into temporary items and fills the model only once the sum matches. Saving encodes
 * the model, writes a temporary file and moves it over the old one. The object's own handle has to
 * be closed before the file is opened again or replaced.
 */
#include "light_editor/base_file.h"

#include <map>
#include <new>
#include <set>

#include "common_ui/helpers.h"
#include "fx/app.h"

namespace {

// Reads little-endian values off the file's bytes, adding each to the sum;
// a value the rest of the file cannot hold marks the file damaged.
class Reader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader. A null pointer does no harm
    // with size 0, because each read checks Left() first.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The position moves only after a length check, so it never passes the size and the
    // subtraction cannot wrap.
    size_t Left() const { return size_ - at_; }
    bool Damaged() const { return damaged_; }
    void Damage() { damaged_ = true; }
    uint32_t Sum() const { return sum_; }

    // Once the damage flag is set, the summed reads all fail without moving on, so the sum stays
    // at what was read before the damage.
    bool Byte(uint8_t* v) {
        if (damaged_ || Left() < 1) return Fail();
        *v = data_[at_++];
        sum_ += *v;
        return true;
    }
    // The sum takes the 16-bit value as a whole, not its two bytes: 41 01 adds 0x0141, not 0x42.
    // The encoder has to count the same way.
    bool Unit(wchar_t* v) {
        if (damaged_ || Left() < 2) return Fail();
        uint16_t u = static_cast<uint16_t>(data_[at_] | data_[at_ + 1] << 8);
        at_ += 2;
        *v = static_cast<wchar_t>(u);
        sum_ += u;
        return true;
    }
    // The raw unsigned value is summed, so a negative number still adds its bit pattern and the
    // sum wraps modulo 2^32.
    bool Int(int32_t* v) {
        if (damaged_ || Left() < 4) return Fail();
        uint32_t u = Word();
        *v = static_cast<int32_t>(u);
        sum_ += u;
        return true;
    }
    // The checksum word: not summed; as much of it as the file holds.
    uint32_t Stored() {
        if (Left() >= 4) return Word();
        uint32_t u = 0;
        // Three bytes 01 02 03 give 0x00030201, which the caller can still show although the file
        // counts as damaged.
        for (int shift = 0; Left() > 0; shift += 8) u |= static_cast<uint32_t>(data_[at_++]) << shift;
        damaged_ = true;
        return u;
    }

private:
    // The caller must have checked that four bytes are left. The casts come before the shifts so
    // that the top byte is not shifted into the sign of an int.
    uint32_t Word() {
        uint32_t u = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
                     static_cast<uint32_t>(data_[at_ + 2]) << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
        at_ += 4;
        return u;
    }
    bool Fail() {
        damaged_ = true;
        return false;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint32_t sum_ = 0;
    bool damaged_ = false;
};

// Holds an item while the file is still unproven, so that nothing of a damaged file reaches the
// model.
struct ReadItem {
    std::wstring name;
    uint8_t speed = 0;
    std::vector<uint8_t> steps;  // low, high per step
};

// The smallest item: its name length, speed and step count.
const size_t kSmallestItem = 4 + 1 + 1;

// A count of zero or less succeeds with no items, and the checksum then decides. Bytes after the
// last item are not read and do not enter the sum.
bool ReadItems(Reader& in, std::vector<ReadItem>* items) {
    int32_t count = 0;
    if (!in.Int(&count)) return false;
    if (count <= 0) return true;
    // Bounds the reserve below by what the file could hold: with 60 bytes left, at most 10 items
    // of 6 bytes pass. Dividing avoids the overflow a multiplication could have.
    if (static_cast<size_t>(count) > in.Left() / kSmallestItem) {
        in.Damage();
        return false;
    }
    items->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ReadItem item;
        int32_t length = 0;
        if (!in.Int(&length)) return false;
        // The length counts two-byte units, so 9 bytes left allow at most 4. The test precedes the
        // resize to keep a false length from asking for huge memory.
        if (length < 0 || static_cast<size_t>(length) > in.Left() / 2) {
            in.Damage();
            return false;
        }
        item.name.resize(static_cast<size_t>(length));
        for (int32_t k = 0; k < length; ++k)
            if (!in.Unit(&item.name[static_cast<size_t>(k)])) return false;
        uint8_t stepCount = 0;
        if (!in.Byte(&item.speed) || !in.Byte(&stepCount)) return false;
        if (static_cast<size_t>(stepCount) * 2 > in.Left()) {
            in.Damage();
            return false;
        }
        item.steps.resize(static_cast<size_t>(stepCount) * 2);
        for (uint8_t& b : item.steps)
            if (!in.Byte(&b)) return false;
        items->push_back(std::move(item));
    }
    return true;
}

// The names given so far, compared as the model compares them. An equal
// name gets " (2)", " (3)", ...: the first that is free. The next number to
// try is kept per name, so that many equal names cost one look-up each
// instead of a walk over every number taken before.
class NameGiver {
public:
    // Three items "A" become "A", "A (2)" and "A (3)". If "A (2)" was given earlier as a name of
    // its own, the second "A" goes on to "A (3)".
    std::wstring Give(std::wstring name) {
        // The model keeps a name up to its first NUL; so must the comparison.
        name.resize(std::char_traits<wchar_t>::length(name.c_str()));
        if (taken_.insert(name).second) return name;
        unsigned& next = next_.emplace(name, 2u).first->second;
        for (;; ++next) {
            std::wstring candidate = name + L" (" + std::to_wstring(next) + L")";
            if (taken_.insert(candidate).second) {
                ++next;
                return candidate;
            }
        }
    }

private:
    // Both containers need the same ordering: names it treats as equal then clash in the set and
    // share one counter in the map.
    std::set<std::wstring, ItemNameLess> taken_;
    std::map<std::wstring, unsigned, ItemNameLess> next_;
};

// Low byte first, as the reader expects: 0x00000102 is written as 02 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The model is emptied first, so a file that fails the check leaves it without items.
BaseFileCheck DecodeBaseFile(const uint8_t* data, size_t size, CKRLTItemListCtrl& model) {
    model.DeleteAllItems();
    BaseFileCheck check;
    Reader in(data, size);
    // Has to come before the items are read: the checksum leads the file and must not be summed
    // itself.
    check.stored = in.Stored();
    std::vector<ReadItem> items;
    if (!in.Damaged()) ReadItems(in, &items);
    check.computed = in.Sum();
    check.ok = !in.Damaged() && check.computed == check.stored;
    if (!check.ok) return check;

    NameGiver names;
    for (const ReadItem& r : items) {
        const std::wstring name = names.Give(r.name);
        // An item the model refuses is skipped, and the ones after it are still added.
        if (!model.AddItem(name.c_str())) continue;
        // The names are unique: the item of this name is the one just added.
        LightItem* item = model.Items().back();
        item->speed = r.speed;
        for (size_t j = 0; j * 2 < r.steps.size(); ++j) {
            // The step is appended first and then found by its index to receive its two bytes. A
            // refused append ends this item's steps but keeps the earlier ones.
            if (!model.AppendPattern(item, 0, 0)) break;
            if (PatternStep* step = CKRLTItemListCtrl::FindStep(item, static_cast<int>(j))) {
                step->low = r.steps[2 * j];
                step->high = r.steps[2 * j + 1];
            }
        }
    }
    return check;
}

// The first word is reserved as zero and filled in last, when the sum is known. One item "A" with
// speed 3 and the step 1, 2 takes 18 bytes and sums to 1 + 1 + 65 + 3 + 1 + 1 + 2 = 74.
std::vector<uint8_t> EncodeBaseFile(const CKRLTItemListCtrl& model) {
    std::vector<uint8_t> out;
    uint32_t sum = 0;
    Put32(out, 0);
    const uint32_t count = static_cast<uint32_t>(model.GetCount());
    Put32(out, count);
    sum += count;
    for (const LightItem* item : model.Items()) {
        const uint32_t length = static_cast<uint32_t>(::lstrlenW(item->name));
        Put32(out, length);
        sum += length;
        for (uint32_t k = 0; k < length; ++k) {
            const uint16_t u = static_cast<uint16_t>(item->name[k]);
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
            sum += u;
        }
        out.push_back(item->speed);
        sum += item->speed;
        const uint8_t steps = static_cast<uint8_t>(item->stepCount);
        out.push_back(steps);
        sum += steps;
        for (const PatternStep* s = item->steps ? item->steps->head : nullptr; s; s = s->next) {
            out.push_back(s->low);
            out.push_back(s->high);
            sum += s->low;
            sum += s->high;
        }
    }
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    return out;
}

// ---- reports -------------------------------------------------------------------

void CFileReports::Message(LPCWSTR text) { AfxMessageBox(text); }

void CFileReports::SaveFailed(LPCWSTR text) { ::MessageBoxW(nullptr, text, L"ERROR", MB_OK | MB_ICONERROR); }

// ---- the file object ---------------------------------------------------------------

std::wstring ProgramFolder() {
    std::wstring path = GetFileName();
    size_t cut = path.rfind(L'\\');
    // The backslash is kept so that a file name can be appended directly. A path without one gives
    // an empty folder, which makes the name relative to the current directory.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

CFileObjectCtrl::CFileObjectCtrl() : CFileObjectCtrl(ProgramFolder() + kBaseFileName) {}

CFileObjectCtrl::CFileObjectCtrl(const std::wstring& path) : m_path(path) { CreateIfMissing(); }

// The file is left read-only between runs; loading and saving both clear that attribute before
// they need write access.
CFileObjectCtrl::~CFileObjectCtrl() {
    Close();
    ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
}

void CFileObjectCtrl::CreateIfMissing() {
    if (GetFileDosDateTime(m_path) != -1) return;
    // CREATE_NEW fails when the file has appeared since the test above, so existing content is not
    // overwritten.
    HANDLE f = ::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;  // the load reports the missing file
    // A zero checksum and a zero item count: the sum of that is 0, so this is a valid file without
    // items.
    const uint8_t empty[8] = {};
    DWORD written = 0;
    ::WriteFile(f, empty, sizeof empty, &written, nullptr);
    ::CloseHandle(f);
}

void CFileObjectCtrl::Close() {
    if (m_hFile) ::CloseHandle(m_hFile);
    m_hFile = nullptr;
}

// Share mode 0 makes other opens fail while the handle is held, this object's own included.
// Failure becomes null because Close() treats null as not open.
HANDLE CFileObjectCtrl::OpenExclusive() const {
    HANDLE f = ::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return f == INVALID_HANDLE_VALUE ? nullptr : f;
}

// A missing or unopenable file leaves the model as it was; a checksum error leaves it empty, with
// the file still held.
BOOL CFileObjectCtrl::LoadFromFile(CKRLTItemListCtrl* model) {
    if (!model) return FALSE;
    if (GetFileDosDateTime(m_path) == -1) {
        m_reports->Message(L"Cannot find krlcebase file");
        return FALSE;
    }
    Close();
    ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    m_hFile = OpenExclusive();
    if (!m_hFile) {
        m_reports->Message(L"It is an error due to not loaded from file");
        return FALSE;
    }
    // The bytes the file holds, read to its end.
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size = {};
    bool readOk = ::GetFileSizeEx(m_hFile, &size) != FALSE && size.QuadPart >= 0;
    if (readOk) {
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            // No bytes are then read, and the decoder reports the empty input as damaged.
            readOk = false;
        }
    }
    size_t got = 0;
    ::SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
    while (readOk && got < bytes.size()) {
        // ReadFile counts in a DWORD, so large files go in pieces of at most 1 MB; 2.5 MB takes
        // three reads.
        DWORD chunk = static_cast<DWORD>(bytes.size() - got > 0x100000 ? 0x100000 : bytes.size() - got);
        DWORD n = 0;
        if (!::ReadFile(m_hFile, bytes.data() + got, chunk, &n, nullptr) || n == 0) break;
        got += n;
    }
    bytes.resize(got);
    BaseFileCheck check = DecodeBaseFile(bytes.data(), bytes.size(), *model);
    if (!check.ok) {
        m_reports->Message(
            FormatString(L"Checksum error! ([krlcebase] 0x%08X:0x%08X)", check.computed, check.stored).c_str());
        return FALSE;
    }
    return TRUE;
}

// The old file stays whole until the move, so a failed write costs only the temporary file.
// Close() comes first because the move cannot replace a file held without sharing.
BOOL CFileObjectCtrl::SaveToFile(CKRLTItemListCtrl* model) {
    if (!model) return FALSE;
    Close();
    const std::vector<uint8_t> bytes = EncodeBaseFile(*model);
    const std::wstring temp = m_path + kBaseFileTempSuffix;
    bool saved = false;
    HANDLE f = ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        // A short write counts as failure, and the data is flushed before the move so that the
        // final name does not get unwritten content. The handle must be closed too, since it
        // shares nothing.
        bool wrote = ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size() && ::FlushFileBuffers(f);
        bool closed = ::CloseHandle(f) != FALSE;
        if (wrote && closed) {
            // A base file left read-only by an earlier run is still replaced.
            ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
            saved = ::MoveFileExW(temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        }
        if (!saved) ::DeleteFileW(temp.c_str());
    }
    // Held again without sharing: the new file, or the old one as it was.
    m_hFile = OpenExclusive();
    if (!saved) {
        m_reports->SaveFailed(L"Save to file fail cause unknown issue occurs!");
        return FALSE;
    }
    return TRUE;
}
