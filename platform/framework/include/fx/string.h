// CString (wide characters) and CStringArray.
//
// Format follows the printf conventions of the Windows C runtime's wide
// functions: %s and %c take wide strings and characters, %S a narrow string.
// CString arguments may be passed to Format directly; they are handed on as
// LPCWSTR. Every other argument must be a number, an enum or a pointer.
#pragma once
#include <windows.h>
#include <string>
#include <type_traits>
#include <vector>

// Holds wide text in a std::wstring and lists of such strings in a std::vector, behind int lengths
// and indexes. Both types own their contents, so copies are independent. A null wide pointer
// counts as empty text when a string is constructed, assigned or appended to. Format and
// AppendFormat pass each argument through fx::detail::FormatArg, which turns a CString into a
// pointer and rejects other class types at compile time, before the C-style variadic FormatImpl
// receives it.
class CString;

namespace fx {
namespace detail {
// T is taken by value, so a string literal decays to a pointer and passes the check. A CString
// picks the non-template overload below instead.
template <typename T>
inline T FormatArg(T value) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value || std::is_pointer<T>::value ||
                      std::is_null_pointer<T>::value,
                  "CString::Format takes numbers, enums, pointers and CStrings");
    return value;
}
// Must be declared ahead of CString: the qualified calls inside Format find only overloads visible
// where that template is written.
inline LPCWSTR FormatArg(const CString& s);
}  // namespace detail
}  // namespace fx

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCWSTR text) : s_(text ? text : L"") {}
    // Copies exactly length characters without looking for a terminator, so the buffer must hold
    // that many. A null pointer, or a length of 0 or less, gives an empty string.
    CString(LPCWSTR text, int length) : s_(text ? std::wstring(text, length > 0 ? length : 0) : std::wstring()) {}
    CString(const char* text);  // converted from the ANSI code page
    CString(wchar_t ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
    CString(const std::wstring& text) : s_(text) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR text) { s_ = text ? text : L""; return *this; }
    CString& operator=(wchar_t ch) { s_.assign(1, ch); return *this; }

    // Access.
    int GetLength() const { return static_cast<int>(s_.size()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // at() checks the index: a negative one becomes a huge size_t and throws std::out_of_range,
    // and so does an index equal to GetLength().
    wchar_t GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
    void SetAt(int index, wchar_t ch) { s_.at(static_cast<size_t>(index)) = ch; }
    wchar_t operator[](int index) const { return GetAt(index); }
    // The pointer leads into the string's own storage and holds only until the string is changed
    // or destroyed.
    operator LPCWSTR() const { return s_.c_str(); }
    LPCWSTR GetString() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }

    // Concatenation.
    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    CString& operator+=(LPCWSTR text) { if (text) s_ += text; return *this; }
    CString& operator+=(wchar_t ch) { s_ += ch; return *this; }
    void Append(LPCWSTR text) { *this += text; }
    void AppendChar(wchar_t ch) { s_ += ch; }
    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    // Comparison (ordinal, as wcscmp / _wcsicmp).
    int Compare(LPCWSTR text) const;
    int CompareNoCase(LPCWSTR text) const;
    // Compares the full lengths, embedded null characters included.
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCWSTR a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
    friend bool operator!=(LPCWSTR a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
    friend bool operator>(const CString& a, const CString& b) { return a.s_ > b.s_; }
    friend bool operator<=(const CString& a, const CString& b) { return a.s_ <= b.s_; }
    friend bool operator>=(const CString& a, const CString& b) { return a.s_ >= b.s_; }

    // Searching: positions are 0-based; -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(LPCWSTR sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(LPCWSTR chars) const;

    // Extraction: counts are clamped to the string.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCWSTR chars) const;
    CString SpanExcluding(LPCWSTR chars) const;
    CString Tokenize(LPCWSTR delimiters, int& start) const;

    // Changing.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(LPCWSTR chars);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(LPCWSTR chars);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(LPCWSTR chars);
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(LPCWSTR oldText, LPCWSTR newText);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, LPCWSTR text);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    // Direct buffer access: GetBuffer gives room for at least minLength
    // characters plus the terminator; ReleaseBuffer(-1) takes the length up to
    // the first null character.
    LPWSTR GetBuffer(int minLength = 0);
    LPWSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // Formatting.
    template <typename... Args>
    void Format(LPCWSTR format, const Args&... args) {
        FormatImpl(format, fx::detail::FormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(LPCWSTR format, const Args&... args) {
        // Formatting into a separate string leaves the old text intact while it is read, so
        // s.AppendFormat(L"%s", s) doubles s.
        CString more;
        more.FormatImpl(format, fx::detail::FormatArg(args)...);
        *this += more;
    }
    void FormatV(LPCWSTR format, va_list args);

    // Resources: the string table of the calling module (EXE or DLL).
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE module, UINT id);

private:
    // Variadic arguments carry no type information, so each specifier in format must match what
    // FormatArg returned.
    void FormatImpl(LPCWSTR format, ...);
    std::wstring s_;
};

// Defined after the class because GetString needs the complete type. The pointer is borrowed from
// the argument, which outlives the formatting call.
inline LPCWSTR fx::detail::FormatArg(const CString& s) { return s.GetString(); }

class CStringArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return items_.empty(); }
    // Gives -1 for an empty array, so a loop up to and including this index runs zero times.
    int GetUpperBound() const { return GetSize() - 1; }
    // Growing adds empty strings, shrinking drops items from the end, and a negative size counts
    // as 0.
    void SetSize(int size) { items_.resize(size > 0 ? static_cast<size_t>(size) : 0); }

    const CString& GetAt(int index) const { return items_.at(static_cast<size_t>(index)); }
    CString& ElementAt(int index) { return items_.at(static_cast<size_t>(index)); }
    // Null text stores an empty string, by way of CString's LPCWSTR assignment.
    void SetAt(int index, LPCWSTR text) { items_.at(static_cast<size_t>(index)) = text; }
    const CString& operator[](int index) const { return GetAt(index); }
    CString& operator[](int index) { return ElementAt(index); }

    int Add(const CString& text) { items_.push_back(text); return GetUpperBound(); }
    // Growing first makes the unchecked access valid. With 2 items, index 5 gives size 6 and
    // leaves items 2 to 4 empty. The index must not be negative.
    void SetAtGrow(int index, const CString& text) {
        if (index >= GetSize()) SetSize(index + 1);
        items_[static_cast<size_t>(index)] = text;
    }
    // An index past the end is padded with empty strings first: with 2 items, inserting one at 5
    // sets the size to 5, then to 6. An index equal to the size appends.
    void InsertAt(int index, const CString& text, int count = 1) {
        if (index > GetSize()) SetSize(index);
        items_.insert(items_.begin() + index, static_cast<size_t>(count), text);
    }
    // Nothing is clamped here: index and index + count must both lie within 0 to GetSize().
    void RemoveAt(int index, int count = 1) { items_.erase(items_.begin() + index, items_.begin() + index + count); }
    void RemoveAll() { items_.clear(); }
    // Returns the index of the first appended item: adding 3 items to 2 returns 2.
    int Append(const CStringArray& other) {
        int first = GetSize();
        items_.insert(items_.end(), other.items_.begin(), other.items_.end());
        return first;
    }
    void Copy(const CStringArray& other) { items_ = other.items_; }

private:
    std::vector<CString> items_;
};
