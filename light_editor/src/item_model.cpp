/*
 * Keeps named light items, each with its own name buffer and linked list of pattern steps, and
 * edits them by name. Several calls come in two forms: one works on the object's own list and
 * forwards to the other, which takes a list from the caller. A name is looked up from the front of
 * the list, and the change is made through the item found. Step positions and stepCount must agree
 * with the links, so removing a step ends in a renumbering. Names, steps and items are plain heap
 * memory, released on deletion or when adding fails halfway.
 */
#include "light_editor/item_model.h"

#include <new>

#include "fx/app.h"

// The comparison ignores case, and a null name counts as an empty one. The result is folded to -1,
// 0 or 1.
int CompareItemNames(LPCWSTR a, LPCWSTR b) {
    const int r = ::lstrcmpiW(a ? a : L"", b ? b : L"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

CKRLTItemListCtrl::CKRLTItemListCtrl() : m_nCount(0) {}

CKRLTItemListCtrl::~CKRLTItemListCtrl() { DeleteAllItems(&m_items); }

LightItem* CKRLTItemListCtrl::Find(const ItemList& items, LPCWSTR name) {
    if (!name) return nullptr;
    // AddItem does not reject duplicates, so of two equal names the one nearer the front is found.
    for (LightItem* item : items)
        if (CompareItemNames(item->name, name) == 0) return item;
    return nullptr;
}

LightItem* CKRLTItemListCtrl::FindItem(LPCWSTR name) const { return Find(m_items, name); }

PatternStep* CKRLTItemListCtrl::FindStep(const LightItem* item, int position) {
    if (!item || !item->steps) return nullptr;
    for (PatternStep* s = item->steps->head; s; s = s->next)
        if (s->position == position) return s;
    return nullptr;
}

// Restores the rule that positions run 0, 1, 2 and so on in link order. After position 1 goes from
// 0, 1, 2, the old 2 becomes 1 and stepCount becomes 2.
void CKRLTItemListCtrl::RenumberPatterns(StepList* steps, LightItem* item) {
    int n = 0;
    if (steps)
        for (PatternStep* s = steps->head; s; s = s->next) s->position = n++;
    if (item) item->stepCount = n;
}

BOOL CKRLTItemListCtrl::CreatePatternNode(PatternStep** link, int position, BYTE low, BYTE high) {
    // The link must be empty, because filling an occupied one would lose the steps behind it.
    if (!link || *link) return FALSE;
    PatternStep* step = new (std::nothrow) PatternStep;
    if (!step) return FALSE;
    step->position = position;
    step->low = low;
    step->high = high;
    step->next = nullptr;
    *link = step;
    return TRUE;
}

BOOL CKRLTItemListCtrl::AppendPattern(LightItem* item, BYTE low, BYTE high) {
    if (!item || !item->steps) return FALSE;
    // A full list also answers TRUE and drops the step, so the result alone does not tell whether
    // one was added.
    if (item->stepCount >= kMaxSteps) return TRUE;
    PatternStep** link = &item->steps->head;
    while (*link) link = &(*link)->next;
    if (!CreatePatternNode(link, item->stepCount, low, high)) return FALSE;
    ++item->stepCount;
    return TRUE;
}

BOOL CKRLTItemListCtrl::AppendPatternByName(ItemList* items, LPCWSTR name, BYTE low, BYTE high) {
    LightItem* item = items ? Find(*items, name) : nullptr;
    return item ? AppendPattern(item, low, high) : FALSE;
}

void CKRLTItemListCtrl::RemovePattern(LPCWSTR name, int position) { RemovePattern(&m_items, name, position); }

void CKRLTItemListCtrl::RemovePattern(ItemList* items, LPCWSTR name, int position) {
    LightItem* item = items ? Find(*items, name) : nullptr;
    if (!item || !item->steps) return;
    // Walking the links rather than the steps lets the head be removed the same way as a later
    // step.
    for (PatternStep** link = &item->steps->head; *link; link = &(*link)->next) {
        if ((*link)->position == position) {
            PatternStep* gone = *link;
            *link = gone->next;
            delete gone;
            break;
        }
    }
    RenumberPatterns(item->steps, item);
}

void CKRLTItemListCtrl::ClearPatterns(LPCWSTR name) { ClearPatterns(&m_items, name); }

void CKRLTItemListCtrl::ClearPatterns(ItemList* items, LPCWSTR name) {
    LightItem* item = items ? Find(*items, name) : nullptr;
    if (!item) return;
    if (item->steps) {
        PatternStep* s = item->steps->head;
        while (s) {
            PatternStep* next = s->next;
            delete s;
            s = next;
        }
        item->steps->head = nullptr;
    }
    item->stepCount = 0;
}

LPCWSTR CKRLTItemListCtrl::AddItem(LPCWSTR name) { return AddItem(&m_items, name); }

LPCWSTR CKRLTItemListCtrl::AddItem(ItemList* items, LPCWSTR name) {
    if (!items) return nullptr;
    LightItem* item = new (std::nothrow) LightItem;
    if (!item) {
        AfxMessageBox(L"Create item fail. Please try again.");
        return nullptr;
    }
    const int length = name ? ::lstrlenW(name) : 0;
    item->name = new (std::nothrow) wchar_t[length + 1];
    if (!item->name) {
        delete item;
        AfxMessageBox(L"It is an error that is not identify the item name.\n\nPlease try again.");
        return nullptr;
    }
    for (int i = 0; i < length; ++i) item->name[i] = name[i];
    item->name[length] = 0;
    item->steps = new (std::nothrow) StepList;
    if (!item->steps) {
        delete[] item->name;
        delete item;
        AfxMessageBox(L"Create item's pattern list fail.\n\nPlease try again.");
        return nullptr;
    }
    item->speed = kNewItemSpeed;
    item->stepCount = 0;
    items->push_back(item);
    // m_nCount follows the object's own list only; a caller's list leaves it alone.
    if (items == &m_items) m_nCount = static_cast<int>(m_items.size());
    return item->name;
}

void CKRLTItemListCtrl::DeleteItem(LPCWSTR name) { DeleteItem(&m_items, name); }

void CKRLTItemListCtrl::DeleteItem(ItemList* items, LPCWSTR name) {
    if (!items) return;
    for (auto it = items->begin(); it != items->end(); ++it) {
        LightItem* item = *it;
        // Unlike Find, this lets a null name match an item whose name is empty.
        if (CompareItemNames(item->name, name) != 0) continue;
        // The name may be the caller's own pointer into this item.
        ClearPatterns(items, item->name);
        // ClearPatterns needs the name for its own lookup, so the name is freed only after that
        // call.
        items->erase(it);
        if (items == &m_items) --m_nCount;
        delete item->steps;
        delete[] item->name;
        delete item;
        return;
    }
}

void CKRLTItemListCtrl::DeleteAllItems() { DeleteAllItems(&m_items); }

void CKRLTItemListCtrl::DeleteAllItems(ItemList* items) {
    if (!items) return;
    while (!items->empty()) {
        LightItem* first = items->front();
        // The front item is the first match for its own name, so each pass removes exactly that
        // one and the loop ends.
        DeleteItem(items, first->name);
    }
}
