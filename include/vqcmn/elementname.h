// SPDX-License-Identifier: Apache-2.0
// The names of the element tree: VQCmnElementIName and its two naming classes.
//
// Every element answers to a name as text and as a number. An element class
// picks its kind of name by deriving, next to VQCmnElement, from at most one
// naming class; both inherit VQCmnElementIName virtually, so the element and
// its naming class share one naming interface:
//   - no naming class: the element is named by its own address ("%p" text,
//     the address as number), unique by construction;
//   - VQCmnElementNameInt: an unsigned 32-bit number ("%lu" text), 0 at first;
//   - VQCmnElementNameString: a text, empty at first (its number is the
//     element's address).
// setElementName stores without any check and calls onSetName; validation,
// uniqueness among siblings and keeping the parent's lists in step belong to
// VQCmnElement::setName. Names may be read from any thread while another one
// renames: the number is atomic, and a text is never changed in place: a
// store copies the new text first, swaps the block in as one word, and frees
// the old block once no reader announces it in its own slot (a hazard
// pointer per thread). A reader takes no lock and writes no line that other
// readers write too; a store waits at most for the copies already begun.
// Derived classes that read `name` directly get no such protection. A copy
// handed out that runs out of memory is left empty; a store that does
// returns 0 and keeps the old name.
#ifndef VQCMN_ELEMENTNAME_H
#define VQCMN_ELEMENTNAME_H

#include <vqcmn/export.h>
#include <vqcmn/object.h>
#include <vqcmn/string.h>

#include <atomic>
#include <cstdint>

class VQCMN_API VQCmnElementIName {
public:
    VQCmnElementIName() = default;
    VQCmnElementIName(const VQCmnElementIName &) = default;
    VQCmnElementIName &operator=(const VQCmnElementIName &) = default;

    virtual void getName(VQCmnString &name);
    virtual void getName(unsigned long &name);
    virtual VQCmnString getName();
    virtual unsigned long getNameInt();
    // Nonzero when the name cannot clash with a sibling's, so that nobody
    // needs to search for one.
    virtual int isUniqueName() const;

protected:
    virtual ~VQCmnElementIName();
    // Called after every successful store, also of an unchanged value.
    virtual void onSetName();
    // Nonzero when stored; the interface itself stores nothing.
    virtual int setElementName(unsigned long name);
    virtual int setElementName(const char *name);
    // The identifier for trace lines of the naming code: the owner's
    // getObjTraceId, "" without owner.
    virtual const char *getIntTraceId();
    // The object that carries this interface; null here.
    virtual VQCmnObject *getObjectCmnElementIName();
};

class VQCMN_API VQCmnElementNameInt : public virtual VQCmnElementIName {
public:
    VQCmnElementNameInt();
    VQCmnElementNameInt(const VQCmnElementNameInt &other);
    VQCmnElementNameInt &operator=(const VQCmnElementNameInt &other);
    ~VQCmnElementNameInt() override;

    void getName(VQCmnString &text) override;
    void getName(unsigned long &number) override;
    VQCmnString getName() override;
    unsigned long getNameInt() override;
    int isUniqueName() const override;

protected:
    using VQCmnElementIName::setElementName;
    // Numbers beyond 32 bits are not stored (0).
    int setElementName(unsigned long number) override;

    std::atomic<std::uint32_t> nameInt;
};

class VQCMN_API VQCmnElementNameString : public virtual VQCmnElementIName {
public:
    VQCmnElementNameString();
    VQCmnElementNameString(const VQCmnElementNameString &other);
    VQCmnElementNameString &operator=(const VQCmnElementNameString &other);
    ~VQCmnElementNameString() override;

    using VQCmnElementIName::getName;
    void getName(VQCmnString &text) override;
    VQCmnString getName() override;
    int isUniqueName() const override;

protected:
    using VQCmnElementIName::setElementName;
    // 0, with the old name kept, when the copy runs out of memory.
    int setElementName(const char *text) override;

    // Published whole: a store swaps in a block copied beforehand and frees
    // the old one only when no reader copies from it, so readers take no
    // lock and write no line that other readers share. The member belongs to
    // the interface under this name, so a derived class sees it: a
    // parameter called `name` in such a class (a constructor's, typically)
    // shadows it, which -Wshadow reports. Call the parameter something else
    // (tagName, text), and read the name with getName.
    VQCmnString name;
};

#endif // VQCMN_ELEMENTNAME_H
