/*
 * Implements a wide string over one std::wstring, s_, with int positions and -1 for a failed
 * search. Left, Right and the Span calls cut their result through the two-argument Mid, which
 * clamps its range, while trimming ends in the overloads that take a set of characters. Editing
 * calls change s_ in place. A caller that needs raw memory asks for a buffer, fills it and then
 * calls ReleaseBuffer, so that the stored length matches the text again.
 */
#include "fx/string.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>

#include "module.h"

CString::CString(const char* text) {
    if (!text || !*text) return;
    // Length -1 makes the count include the terminator: "abc" gives n = 4 and s_ gets 3
    // characters. A failed conversion (0) leaves the string empty.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1) return;
    s_.resize(static_cast<size_t>(n - 1));
    // The terminator, the n-th character written, lands on s_[size()], which already holds a zero.
    MultiByteToWideChar(CP_ACP, 0, text, -1, &s_[0], n);
}

int CString::Compare(LPCWSTR text) const { return wcscmp(s_.c_str(), text ? text : L""); }

int CString::CompareNoCase(LPCWSTR text) const { return _wcsicmp(s_.c_str(), text ? text : L""); }

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t p = s_.find(ch, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCWSTR sub, int start) const {
    // Unlike the character overload, a start equal to the length is accepted, so an empty sub is
    // found at the very end.
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t p = s_.find(sub, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t p = s_.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCWSTR chars) const {
    if (!chars) return -1;
    size_t p = s_.find_first_of(chars);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > GetLength()) return CString();
    // Comparing with the remainder avoids first + count, which could overflow. Mid(2) on "hello"
    // arrives with count 5 and leaves with 3.
    if (count > GetLength() - first) count = GetLength() - first;
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(LPCWSTR chars) const {
    size_t n = chars ? wcsspn(s_.c_str(), chars) : 0;
    return Left(static_cast<int>(n));
}

CString CString::SpanExcluding(LPCWSTR chars) const {
    // A null set excludes nothing, so the whole string comes back; in SpanIncluding null matches
    // nothing and the result is empty.
    size_t n = chars ? wcscspn(s_.c_str(), chars) : s_.size();
    return Left(static_cast<int>(n));
}

// Start with 0 and repeat until start becomes -1. "a,,b" with "," gives "a" (start 2), then "b"
// (start 4, the length), and only the third call sets -1. Runs of delimiters are skipped, so no
// empty token is returned before the end.
CString CString::Tokenize(LPCWSTR delimiters, int& start) const {
    if (start < 0 || start >= GetLength() || !delimiters) {
        start = -1;
        return CString();
    }
    size_t from = s_.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (from == std::wstring::npos) {
        start = -1;
        return CString();
    }
    size_t to = s_.find_first_of(delimiters, from);
    if (to == std::wstring::npos) to = s_.size();
    start = static_cast<int>(to < s_.size() ? to + 1 : to);
    return CString(s_.substr(from, to - from));
}

CString& CString::MakeUpper() {
    if (!s_.empty()) CharUpperBuffW(&s_[0], static_cast<DWORD>(s_.size()));
    return *this;
}

CString& CString::MakeLower() {
    if (!s_.empty()) CharLowerBuffW(&s_[0], static_cast<DWORD>(s_.size()));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

static const wchar_t kSpaces[] = L" \t\r\n\v\f";

// The right end goes first, so the erase at the front has fewer characters to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR chars) { return TrimRight(chars).TrimLeft(chars); }
CString& CString::TrimLeft() { return TrimLeft(kSpaces); }
CString& CString::TrimRight() { return TrimRight(kSpaces); }

CString& CString::TrimLeft(wchar_t ch) {
    // A ch of 0 makes the set empty, and then nothing is trimmed.
    wchar_t set[2] = {ch, 0};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t ch) {
    wchar_t set[2] = {ch, 0};
    return TrimRight(set);
}

CString& CString::TrimLeft(LPCWSTR chars) {
    if (!chars) return *this;
    size_t p = s_.find_first_not_of(chars);
    s_.erase(0, p == std::wstring::npos ? s_.size() : p);
    return *this;
}

CString& CString::TrimRight(LPCWSTR chars) {
    if (!chars) return *this;
    size_t p = s_.find_last_not_of(chars);
    // With no character to keep, p is npos and everything goes; otherwise the last kept character
    // stays, hence p + 1.
    s_.erase(p == std::wstring::npos ? 0 : p + 1);
    return *this;
}

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
    int n = 0;
    for (auto& c : s_)
        if (c == oldCh) { c = newCh; ++n; }
    return n;
}

int CString::Replace(LPCWSTR oldText, LPCWSTR newText) {
    if (!oldText || !*oldText) return 0;
    // Copies are taken because either argument may point into s_, which the loop rewrites.
    std::wstring from(oldText), to(newText ? newText : L"");
    int n = 0;
    // The search resumes behind the inserted text, so replacing "a" by "aa" in "aba" ends with
    // "aabaa" and a count of 2.
    for (size_t p = s_.find(from); p != std::wstring::npos; p = s_.find(from, p + to.size())) {
        s_.replace(p, from.size(), to);
        ++n;
    }
    return n;
}

int CString::Remove(wchar_t ch) {
    size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, wchar_t ch) {
    wchar_t t[2] = {ch, 0};
    return Insert(index, t);
}

int CString::Insert(int index, LPCWSTR text) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    if (text) s_.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase stops at the end of the string, so an oversized count is allowed.
    if (index < GetLength() && count > 0) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

void CString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) s_.resize(static_cast<size_t>(length));
}

LPWSTR CString::GetBuffer(int minLength) {
    // This only grows the string. The added characters are zeros, which lets ReleaseBuffer find
    // the end of shorter text.
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
    return &s_[0];
}

LPWSTR CString::GetBufferSetLength(int length) {
    s_.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return &s_[0];
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means measure up to the first zero, but not beyond the stored size.
    if (newLength < 0) newLength = static_cast<int>(wcsnlen(s_.c_str(), s_.size()));
    if (newLength > GetLength()) newLength = GetLength();
    s_.resize(static_cast<size_t>(newLength));
}

void CString::FormatV(LPCWSTR format, va_list args) {
    if (!format) {
        s_.clear();
        return;
    }
    va_list copy;
    // Measuring consumes a va_list, so it works on a copy and leaves args for the real formatting.
    va_copy(copy, args);
    int n = _vscwprintf(format, copy);
    va_end(copy);
    if (n <= 0) {
        s_.clear();
        return;
    }
    // Formatting into a separate buffer keeps arguments that point into s_ valid until the swap.
    // The extra slot holds the terminator and is cut off afterwards.
    std::wstring out(static_cast<size_t>(n) + 1, L'\0');
    _vsnwprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    s_.swap(out);
}

void CString::FormatImpl(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

BOOL CString::LoadString(UINT id) { return LoadString(fx::detail::ThisModule(), id); }

BOOL CString::LoadString(HINSTANCE module, UINT id) {
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in p. That
    // text need not end in a zero, so the copy below relies on n.
    int n = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        s_.clear();
        return FALSE;
    }
    s_.assign(p, static_cast<size_t>(n));
    return TRUE;
}
