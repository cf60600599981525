// Arrays of the class system: handles by 0-based index in a tree of nodes of
// fan-out 10 that grows upwards by one level whenever an index beyond its
// span is stored.  Nodes are anonymous records of type "arraynode" that
// belong to exactly one array and are freed directly with it.
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/lang/macros.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

cls_array* array_data(cls_h arr) { return static_cast<cls_array*>(cls_typed(arr, CLS_ARRAY)); }

cls_h* node_slots(cls_h node) { return static_cast<cls_h*>(cls_typed(node, CLS_ARRAYNODE)); }

int new_node(int kpn, cls_h* out)
{
    // No initial data is passed, yet cls_arrstore and release_node read a 0 slot as empty, so both
    // rely on a new node starting zero-filled.
    if (int rc = cls_newrec(CLS_ARRAYNODE, nullptr, static_cast<std::size_t>(kpn) * sizeof(cls_h), nullptr, out))
        return rc;
    cls_hold(*out);
    return 0;
}

// Releases the elements below a node (span d) and frees the nodes.
int release_node(cls_h node, int d, int kpn, int rc)
{
    cls_h* s = node_slots(node);
    if (!s)
        return rc;
    for (int k = 0; k < kpn; ++k) {
        // The slots are looked up again on each pass because releasing an element can run a
        // destructor, which may change the store. Each slot is cleared before its handle is
        // released, so the node no longer names an element that is going away.
        s = node_slots(node);
        if (!s)
            break;
        const cls_h h = s[k];
        if (!h)
            continue;
        s[k] = 0;
        int r = 0;
        // d is the span of this node. With a fan-out of 10 and d = 100 the slots hold nodes of
        // span 10; at d = 10 they hold the elements.
        if (d > kpn)
            r = release_node(h, d / kpn, kpn, 0);
        else
            r = cls_release(h);
        if (r && !rc)
            rc = r;
    }
    cls_free(node);
    return rc;
}

// Copies the node below span d; elements are shared (held once more).
int copy_node(cls_h src, int d, int kpn, bool targets, cls_h* out)
{
    *out = 0;
    // On failure *out may be a partly filled node that the caller must hand to release_node; the
    // recursion below and cls_arrcopyof both do so.
    if (int rc = new_node(kpn, out))
        return rc;
    for (int k = 0; k < kpn; ++k) {
        const cls_h* s = node_slots(src);
        if (!s)
            break;
        cls_h h = s[k];
        if (!h)
            continue;
        cls_h put = 0;
        if (d > kpn) {
            if (int rc = copy_node(h, d / kpn, kpn, targets, &put)) {
                if (put)
                    release_node(put, d / kpn, kpn, 0);
                return rc;
            }
        } else {
            // With targets set, the copy holds the object a key leads to instead of the key
            // itself.
            if (targets && cls_typeof(h) == CLS_KEY) {
                int t = 0;
                cls_derefkeys(&h, &t, nullptr, nullptr);
            }
            put = h;
            cls_hold(put);
        }
        node_slots(*out)[k] = put;
    }
    return 0;
}

}  // namespace

int cls_newarray(cls_h* out, const char* name, int keys_per_node)
{
    // A fan-out of 1 or less is replaced by the default: cls_arrstore grows size by multiplying,
    // and a factor of 1 would never pass the index.
    const cls_array a{keys_per_node > 1 ? keys_per_node : CLS_KEYS_PER_NODE, 0, -1, 0};
    return cls_newrec(CLS_ARRAY, name, sizeof a, &a, out);
}

// Walks from the root, dividing the span by the fan-out at each level. With fan-out 10, size 1000
// and i = 345 it takes slot 3 (i becomes 45), then slot 4 (i becomes 5), and returns slot 5 of the
// leaf. An index outside 0..maxdex or a missing inner node gives the null slot.
cls_h* cls_arrslot(cls_array* a, int i)
{
    if (!a || i < 0 || i > a->maxdex)
        return cls_nullslot();
    const int f = a->keys_per_node;
    int d = a->size;
    cls_h node = a->node0;
    while (d > f) {
        d /= f;
        const cls_h* s = node_slots(node);
        if (!s)
            return cls_nullslot();
        node = s[i / d];
        i %= d;
    }
    cls_h* s = node_slots(node);
    return s ? &s[i] : cls_nullslot();
}

cls_h* cls_arrslotof(cls_h arr, int i) { return cls_arrslot(array_data(arr), i); }

int cls_arrstore(cls_h arr, int i, cls_h h)
{
    // The new element is held first. On success this hold becomes the slot's own; every failure
    // return has to give it back.
    cls_hold(h);
    cls_array* a = array_data(arr);
    if (!a || i < 0 || i > CLS_MAXINDEX) {
        cls_release(h);
        return a ? 4029 : 4020;
    }
    const int f = a->keys_per_node;
    // Each pass puts a new root on top, with the old root in its slot 0, so the stored indexes
    // keep their meaning. Storing index 345 in an empty array with fan-out 10 takes size through
    // 10 and 100 to 1000. node0 and size change together, after the node exists.
    while (i >= a->size) {
        if (a->size == 0)
            a->size = 1;
        cls_h n = 0;
        if (int rc = new_node(f, &n)) {
            cls_release(h);
            return rc;
        }
        a = array_data(arr);
        node_slots(n)[0] = a->node0;
        a->node0 = n;
        a->size *= f;
    }
    int d = a->size;
    cls_h node = a->node0;
    int idx = i;
    while (d > f) {
        d /= f;
        cls_h* s = node_slots(node);
        if (!s) {
            cls_release(h);
            return 4050;
        }
        cls_h child = s[idx / d];
        if (!child) {
            if (int rc = new_node(f, &child)) {
                cls_release(h);
                return rc;
            }
            node_slots(node)[idx / d] = child;
        }
        node = child;
        idx %= d;
    }
    cls_h* slot = &node_slots(node)[idx];
    const cls_h old = *slot;
    *slot = h;
    a = array_data(arr);
    // Storing 0 clears a slot but leaves maxdex alone; cls_arrpop and cls_arrdropel lower it
    // themselves.
    if (h && i > a->maxdex)
        a->maxdex = i;
    // The old element goes last: its destructor may look at this array.
    return cls_release(old);
}

int cls_arrput(cls_h arr, int index, cls_h h)
{
    const int type = cls_typeof(arr);
    if (type != CLS_ARRAY) {
        cls_unlink(h);
        return arr && type ? 4020 : 4010;
    }
    return cls_arrstore(arr, index, h);
}

int cls_arrpush(cls_h arr, cls_h h)
{
    cls_array* a = array_data(arr);
    if (!a) {
        cls_unlink(h);
        return cls_typeof(arr) ? 4020 : 4010;
    }
    return cls_arrstore(arr, a->maxdex + 1, h);
}

int cls_arrpop(cls_h arr)
{
    cls_array* a = array_data(arr);
    if (!a || a->maxdex < 0)
        return 0;
    const int m = a->maxdex;
    if (int rc = cls_arrstore(arr, m, 0))
        return rc;
    // Releasing the element may have run a destructor, so the array is looked up again and maxdex
    // is lowered only if it is still m. It drops by exactly one: with elements at 0 and 5 only, a
    // pop leaves maxdex at 4, on an empty slot.
    if ((a = array_data(arr)) != nullptr && a->maxdex == m)
        a->maxdex = m - 1;
    return 0;
}

int cls_arrdropel(cls_h arr, int n)
{
    cls_array* a = array_data(arr);
    if (!a)
        return 4020;
    if (n < 0 || n > a->maxdex)
        return 0;
    if (!*cls_arrslot(a, n)) {
        out_classguard g;
        out_textin(OUT_TEXT, "HI -- nothing to do\n");
        return 0;
    }
    if (int rc = cls_arrstore(arr, n, 0))
        return rc;
    a = array_data(arr);
    if (a && n == a->maxdex) {
        a->maxdex = n - 1;
        // Unlike cls_arrpop, this also skips the empty slots below: with elements at 0 and 5 only,
        // dropping 5 leaves maxdex at 0. Dropping an element in the middle leaves a hole and
        // shifts nothing.
        while (a->maxdex >= 0 && !*cls_arrslot(a, a->maxdex))
            --a->maxdex;
    }
    return 0;
}

int cls_arrrelease(cls_h arr)
{
    if (!arr)
        return 0;
    cls_array* a = array_data(arr);
    if (!a)
        return 4303;
    const cls_h root = a->node0;
    const int size = a->size, f = a->keys_per_node;
    // The tree is detached before anything is released, so a destructor that looks at this array
    // finds it empty and not half freed.
    a->node0 = 0;
    a->size = 0;
    a->maxdex = -1;
    if (!root)
        return 0;
    return release_node(root, size, f, 0);
}

void cls_arrdrop(cls_h arr)
{
    cls_arrrelease(arr);
    cls_free(arr);
}

int cls_arrcopyof(cls_h* out, cls_h src, bool targets)
{
    *out = 0;
    if (!src)
        return 0;
    cls_array* a = array_data(src);
    if (!a)
        return 4310;
    cls_array copy = *a;
    // The copy keeps the size, maxdex and fan-out but not the root; otherwise dropping it after a
    // failure would free the nodes of the source.
    copy.node0 = 0;
    cls_h arr = 0;
    if (int rc = cls_newrec(CLS_ARRAY, nullptr, sizeof copy, &copy, &arr))
        return rc;
    a = array_data(src);
    if (!a->node0) {
        *out = arr;
        return 0;
    }
    cls_h root = 0;
    if (int rc = copy_node(a->node0, a->size, a->keys_per_node, targets, &root)) {
        if (root)
            release_node(root, a->size, a->keys_per_node, 0);
        cls_arrdrop(arr);
        return rc;
    }
    array_data(arr)->node0 = root;
    *out = arr;
    return 0;
}

cls_h* cls_arrsearch(const char* name, cls_h arr, int n, int* index)
{
    if (index)
        *index = -1;
    cls_array* a = array_data(arr);
    if (!a || !name || std::strlen(name) > CLS_NAMELEN)
        return cls_nullslot();
    // A negative or too large n means the whole array.
    if (n < 0 || n > a->maxdex + 1)
        n = a->maxdex + 1;
    for (int i = 0; i < n; ++i) {
        cls_h* slot = cls_arrslot(a, i);
        cls_hdr* r = cls_rec(*slot);
        if (!r || !(r->flags & CLS_FNAMED))
            continue;
        if (std::strncmp(cls_recname(r), name, CLS_NAMELEN) == 0) {
            if (index)
                *index = i;
            cls_setlast(arr, i);
            return slot;
        }
    }
    return cls_nullslot();
}

cls_h* cls_arrsearchof(const char* name, cls_h arr, int n, int* index) { return cls_arrsearch(name, arr, n, index); }

std::string cls_elemtext2(cls_array* a, int i)
{
    cls_h h = *cls_arrslot(a, i);
    int type = 0;
    const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    if (!d)
        return {};
    if (type == CLS_STRING)
        return static_cast<const char*>(d);
    if (type == CLS_DOUBLE) {
        double v;
        std::memcpy(&v, d, sizeof v);
        char buf[32];
        return mac_fmtnum(v, buf);
    }
    return {};
}

std::string cls_elemtext(cls_h arr, int i) { return cls_elemtext2(array_data(arr), i); }

// Compares whole texts and returns the 0-based index, or -1. Holes and objects other than strings
// and numbers have an empty text, so a search for "" stops at the first of them.
int cls_arrfind(cls_h arr, const char* text)
{
    cls_array* a = array_data(arr);
    if (!a)
        return -1;
    for (int i = 0; i <= a->maxdex; ++i) {
        if (cls_elemtext2(a, i) == text)
            return i;
        a = array_data(arr);
        if (!a)
            return -1;
    }
    return -1;
}

int cls_arrfindstr(cls_h arr, const char* text)
{
    int type = 0;
    cls_derefkeys(&arr, &type, nullptr, nullptr);
    return cls_arrfind(arr, text);
}

cls_h cls_arrelem(cls_h arr, int index)
{
    int type = 0;
    cls_derefkeys(&arr, &type, nullptr, nullptr);
    return *cls_arrslot(array_data(arr), index);
}

int cls_arrmaxindex(cls_h arr)
{
    cls_array* a = array_data(arr);
    return a ? a->maxdex : -1;
}

int cls_arrsetstr(cls_h arr, int index, const char* text)
{
    const int type = cls_typeof(arr);
    if (!arr || !type)
        return 4010;
    if (type != CLS_ARRAY)
        return 4020;
    // A string element is changed in place and keeps its handle, so other holders see the new
    // text. Anything else, including a key that leads to a string, is replaced by a new string.
    const cls_h cur = *cls_arrslot(array_data(arr), index);
    if (cls_typeof(cur) == CLS_STRING)
        return cls_setstr(cur, text);
    cls_h s = 0;
    if (int rc = cls_newstr(&s, nullptr, text))
        return rc;
    return cls_arrstore(arr, index, s);
}

int cls_arrpushstr(cls_h arr, const char* text)
{
    const int type = cls_typeof(arr);
    if (!arr || !type)
        return 4010;
    if (type != CLS_ARRAY)
        return 4020;
    cls_h s = 0;
    if (int rc = cls_newstr(&s, nullptr, text))
        return rc;
    return cls_arrpush(arr, s);
}
