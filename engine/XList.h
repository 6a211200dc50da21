#pragma once
// CXList: a doubly linked list of item pointers with one iteration cursor and a stack of
// saved cursors, so that a walk may be interrupted by a nested walk over the same list:
//
//     list.SetCursor(true);
//     T* item;
//     while (list.GetNext(item)) {
//         if (unwanted) list.RemoveCurrent();   // safe while walking
//         list.PushCursor(); ...nested walk... list.PopCursor();
//     }
//
// The current item is the one GetNext returned last: the item of the node before the
// cursor, or the tail's item once the walk ran off the end. When bOwnItems is set (the
// default) removing a node also deletes its item through the item's virtual destructor.
#include <utility>

#include "engine/XArray.h"

template <class T>
struct SXListNode {
    T* pItem;
    SXListNode* pNext;
    SXListNode* pPrev;
};

template <class T>
class CXList {
public:
    using Node = SXListNode<T>;

    CXList() : m_pHead(nullptr), m_pTail(nullptr), m_pCursor(nullptr), m_SavedCursors(16, 8), m_bOwnItems(true) {}
    ~CXList() { RemoveAll(); }
    CXList(const CXList&) = delete;
    CXList& operator=(const CXList&) = delete;

    void SetOwnItems(bool own) { m_bOwnItems = own; }
    bool GetOwnItems() const { return m_bOwnItems; }
    Node* GetHead() const { return m_pHead; }
    Node* GetTail() const { return m_pTail; }
    Node* GetCursor() const { return m_pCursor; }
    bool IsEmpty() const { return m_pHead == nullptr; }
    int GetCount() const {
        int n = 0;
        for (Node* node = m_pHead; node; node = node->pNext) ++n;
        return n;
    }

    // Appends at the tail or puts before the head; the cursor is not moved.
    void AddTail(T* item) {
        Node* node = new Node{item, nullptr, m_pTail};
        if (m_pTail) m_pTail->pNext = node;
        else m_pHead = node;
        m_pTail = node;
    }
    void AddHead(T* item) {
        Node* node = new Node{item, m_pHead, nullptr};
        if (m_pHead) m_pHead->pPrev = node;
        else m_pTail = node;
        m_pHead = node;
    }

    void SetCursor(bool toHead) { m_pCursor = toHead ? m_pHead : m_pTail; }

    bool GetNext(T*& item) {
        if (!m_pCursor) return false;
        item = m_pCursor->pItem;
        m_pCursor = m_pCursor->pNext;
        return true;
    }

    // Searches from the head without disturbing a walk in progress.
    bool Contains(const T* item) const { return Find(item) != nullptr; }

    // Links newItem in before the current item of the caller's walk (refItem must be in
    // the list); the next GetNext returns the current item again.
    void InsertBefore(T* newItem, const T* refItem) {
        if (!Contains(refItem)) return;
        // Once the walk ran off the end the current item is the tail.
        Node* at = m_pCursor ? (m_pCursor->pPrev ? m_pCursor->pPrev : m_pCursor) : m_pTail;
        m_pCursor = at;
        Node* node = new Node{newItem, at, at->pPrev};
        if (at->pPrev) at->pPrev->pNext = node;
        else m_pHead = node;
        at->pPrev = node;
    }

    // Removes the node of the item; the cursor is left after it (null when not found).
    bool Remove(const T* item) {
        Node* node = Find(item);
        if (!node) {
            m_pCursor = nullptr;
            return false;
        }
        m_pCursor = node->pNext;
        RemoveCurrent();
        return true;
    }

    // Removes the current item's node: the node before the cursor, or the tail when the
    // cursor is null; nothing when nothing was returned yet. The walk goes on after it.
    void RemoveCurrent() {
        Node* node = m_pCursor ? m_pCursor->pPrev : m_pTail;
        if (!node) return;
        Unlink(node);
        if (m_bOwnItems && node->pItem) delete node->pItem;
        delete node;
    }

    void PushCursor() { m_SavedCursors.Add(m_pCursor); }
    void PopCursor() {
        int n = m_SavedCursors.GetCount();
        if (n == 0) return;
        m_pCursor = m_SavedCursors[n - 1];
        m_SavedCursors.RemoveAt(n - 1);
    }

    // Reorders the current item's node: 0 to the tail, 1 to the head, 2 swap items with the
    // next node, 3 with the previous one. False when item is not in the list, when there is
    // no current item, or for another mode.
    bool MoveItem(const T* item, int mode) {
        if (!Contains(item)) return false;
        Node* node = m_pCursor ? m_pCursor->pPrev : m_pTail;
        if (!node) return false;
        m_pCursor = node;
        switch (mode) {
        case 0:
            if (node != m_pTail) {
                Detach(node);
                node->pPrev = m_pTail;
                node->pNext = nullptr;
                m_pTail->pNext = node;
                m_pTail = node;
            }
            return true;
        case 1:
            if (node != m_pHead) {
                Detach(node);
                node->pPrev = nullptr;
                node->pNext = m_pHead;
                m_pHead->pPrev = node;
                m_pHead = node;
            }
            return true;
        case 2:
            if (node->pNext) std::swap(node->pItem, node->pNext->pItem);
            return true;
        case 3:
            if (node->pPrev) std::swap(node->pItem, node->pPrev->pItem);
            return true;
        default:
            return false;
        }
    }

    // Frees every node, deleting the items when bOwnItems is set.
    void RemoveAll() {
        Node* node = m_pHead;
        m_pHead = m_pTail = m_pCursor = nullptr;
        while (node) {
            Node* next = node->pNext;
            if (m_bOwnItems && node->pItem) delete node->pItem;
            delete node;
            node = next;
        }
        for (int i = 0; i < m_SavedCursors.GetCount(); ++i) m_SavedCursors[i] = nullptr;
    }

private:
    Node* Find(const T* item) const {
        for (Node* node = m_pHead; node; node = node->pNext)
            if (node->pItem == item) return node;
        return nullptr;
    }
    void Detach(Node* node) {
        if (node->pPrev) node->pPrev->pNext = node->pNext;
        else m_pHead = node->pNext;
        if (node->pNext) node->pNext->pPrev = node->pPrev;
        else m_pTail = node->pPrev;
    }
    // Takes a node out for good. A saved cursor or the cursor on it would dangle once it is
    // freed: they move on to the node after it, where the interrupted walk would go next.
    void Unlink(Node* node) {
        Node* next = node->pNext;
        Detach(node);
        if (m_pCursor == node) m_pCursor = next;
        for (int i = 0; i < m_SavedCursors.GetCount(); ++i)
            if (m_SavedCursors[i] == node) m_SavedCursors[i] = next;
    }

    Node* m_pHead;
    Node* m_pTail;
    Node* m_pCursor;
    CXArray<Node*> m_SavedCursors;
    bool m_bOwnItems;
};
