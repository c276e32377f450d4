// The light items in memory: named items of a speed code and up to ten
// pattern steps, each step a 16-bit LED mask (bits 0-9 light LEDs 0-9; bit 0
// at the top right of the ring, then clockwise). Names are compared without
// regard to case (lstrcmpiW) everywhere.
#pragma once

#include <windows.h>

#include <list>
#include <string>

struct PatternStep {
    int position;  // 0-based place in its item, renumbered after every removal
    BYTE low;      // mask bits 0-7
    BYTE high;     // mask bits 8-15 (only 8 and 9 light LEDs)
    PatternStep* next;
};

// An item's steps in playing order.
struct StepList {
    PatternStep* head = nullptr;
};

struct LightItem {
    wchar_t* name;   // owned by the item
    BYTE speed;      // 1 fastest .. 5 slowest; a file may hold any byte
    int stepCount;   // 0 .. 10
    StepList* steps;
};

typedef std::list<LightItem*> ItemList;

const BYTE kNewItemSpeed = 3;
const int kMaxSteps = 10;

inline WORD StepMask(const PatternStep& s) { return static_cast<WORD>(s.low | (s.high << 8)); }

// The one comparison of item names: lstrcmpiW (the user's locale, case
// ignored, and so are characters such as the soft hyphen). A null name
// counts as empty. Zero when the names are equal.
int CompareItemNames(LPCWSTR a, LPCWSTR b);

// Orders names by CompareItemNames: names it finds equal are one key.
struct ItemNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareItemNames(a.c_str(), b.c_str()) < 0;
    }
};

// The model. The odd slots from 5 on are the public forms; each passes the
// model's own item list to the form after it.
class CKRLTItemListCtrl {
public:
    CKRLTItemListCtrl();
    virtual ~CKRLTItemListCtrl();
    CKRLTItemListCtrl(const CKRLTItemListCtrl&) = delete;
    CKRLTItemListCtrl& operator=(const CKRLTItemListCtrl&) = delete;

    // Numbers the steps 0, 1, 2, ... and sets the item's step count.
    virtual void RenumberPatterns(StepList* steps, LightItem* item);
    // Appends a step at the end; an item with 10 steps stays as it is (still
    // TRUE). FALSE only when the step cannot be made.
    virtual BOOL AppendPattern(LightItem* item, BYTE low, BYTE high);
    virtual BOOL AppendPatternByName(ItemList* items, LPCWSTR name, BYTE low, BYTE high);
    // Makes one step in an empty link of a step list; FALSE when occupied.
    virtual BOOL CreatePatternNode(PatternStep** link, int position, BYTE low, BYTE high);
    // Removes the first step at that position (if any), then renumbers.
    virtual void RemovePattern(LPCWSTR name, int position);
    virtual void RemovePattern(ItemList* items, LPCWSTR name, int position);
    virtual void ClearPatterns(LPCWSTR name);
    virtual void ClearPatterns(ItemList* items, LPCWSTR name);
    // Appends a new item (a copy of the name, speed 3, no steps) without
    // looking for one of the same name; the stored name, or null.
    virtual LPCWSTR AddItem(LPCWSTR name);
    virtual LPCWSTR AddItem(ItemList* items, LPCWSTR name);
    virtual void DeleteItem(LPCWSTR name);
    virtual void DeleteItem(ItemList* items, LPCWSTR name);
    virtual void DeleteAllItems();
    virtual void DeleteAllItems(ItemList* items);

    // The first item of that name, or null.
    LightItem* FindItem(LPCWSTR name) const;
    // The step of an item at a position, or null.
    static PatternStep* FindStep(const LightItem* item, int position);
    int GetCount() const { return m_nCount; }
    const ItemList& Items() const { return m_items; }

protected:
    ItemList m_items;
    int m_nCount;

private:
    static LightItem* Find(const ItemList& items, LPCWSTR name);
};
