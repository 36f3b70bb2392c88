#pragma once
// A path text split into its folder components and a file name, for comparing the
// folders of two paths and cutting the folder part off a path. Components end
// with '/'; the root component is "/" alone and can only stand first; "./" and
// "../" are components too. Normalise removes "./" components and collapses every
// component followed by "../", and resolves a relative path against the
// process-wide base path while that is rooted.
//
// Texts are UTF-16 and pass through unchanged. There are no drives: a colon and
// a backslash are ordinary characters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QanYPathComponents {
public:
    QanYPathComponents() = default;
    // The parsed text (null parses to nothing), normalised when asked.
    QanYPathComponents(const char16_t* text, bool normalise);
    // A copy of base with other, or the text, appended (AppendPath / AppendText).
    QanYPathComponents(const QanYPathComponents& base, const QanYPathComponents& other);
    QanYPathComponents(const QanYPathComponents& base, const char16_t* text);
    QanYPathComponents(const QanYPathComponents& other) = default;
    QanYPathComponents& operator=(const QanYPathComponents& other) = default;

    void Assign(const QanYPathComponents& other) { *this = other; }
    // Clears, then parses the text; true (a null text parses to nothing).
    bool SetPath(const char16_t* text);
    void Clear();
    // Parses the text onto the current contents: an absolute text replaces the
    // components, a relative one is appended; a last piece replaces the file name.
    // Then Normalise when asked. True.
    bool Combine(const char16_t* text, bool normalise);
    // Combine of the other's components and file name, normalised.
    bool AppendPath(const QanYPathComponents& other);
    // AppendPath of a model built from the text (not normalised).
    bool AppendText(const char16_t* text);
    void Normalise();
    // The file name becomes the last component (a model without components first
    // gets the root).
    void MakeFileNameAFolder();

    // Null when empty.
    const char16_t* GetFileName() const;
    int32_t GetComponentCount() const { return static_cast<int32_t>(m_Components.size()); }
    // Null for an index outside 0 .. count - 1.
    const char16_t* GetComponent(int32_t index) const;
    // At least one component and the first is the root.
    bool IsRooted() const;
    // Rooted, with a file name.
    bool IsRootedFile() const;
    // The first n components (all when n < 0); never the file name. The text
    // stays valid until the next getter call on this object.
    const std::u16string& GetText(int32_t n) const;
    const std::u16string& GetComponentsText(int32_t n) const;
    // All components and the file name.
    const std::u16string& GetFullText() const;

    // Parses the text as the base path (file name dropped, normalised); true and
    // kept when it is rooted, else false with the previous base kept.
    static bool SetBase(const char16_t* text);
    // The base's components.
    static std::u16string GetBaseText();

    std::vector<std::u16string> m_Components;
    std::u16string m_FileName;
    mutable std::u16string m_Scratch; // result of the text getters

private:
    void Parse(const char16_t* text);
    // "./" and "../" steps without the base.
    void NormaliseLexically();
};

// UTF-16 to the process's multibyte code page (UTF-8 here) and back; null when
// the conversion fails. length receives the units with the terminator.
std::unique_ptr<char[]> QanYWideToOem(const char16_t* text);
std::unique_ptr<char16_t[]> QanYOemToWide(const char* text, int32_t* length);
