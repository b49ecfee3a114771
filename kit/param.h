// IParam: one automatable plug-in parameter of the kit. It keeps the plain (real) value that
// engines and the state use, converts to and from the normalized 0..1 value that hosts and the
// page carry through a display shape, and remembers the normalized value a change carried.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace hlv {

class IParam {
public:
    // Maps normalized 0..1 to plain values and back. A shape holds no per-parameter state: it
    // reads range and kind from the parameter it is asked about.
    class Shape {
    public:
        virtual ~Shape() = default;
        // A new object of the same class; the parameter keeps its own copy.
        virtual std::unique_ptr<Shape> Duplicate() const = 0;
        // Called once the shape is bound to its parameter.
        virtual void Attach(const IParam& param) { (void)param; }
        // The number the editor's parameter schema carries as "display_type".
        virtual int DisplayKind() const = 0;
        virtual double ValueFromNormalized(double normalized, const IParam& param) const = 0;
        virtual double NormalizedFromValue(double value, const IParam& param) const = 0;
    };

    // min + n (max - min), display kind 0.
    class ShapeLinear : public Shape {
    public:
        std::unique_ptr<Shape> Duplicate() const override;
        int DisplayKind() const override { return 0; }
        double ValueFromNormalized(double normalized, const IParam& param) const override;
        double NormalizedFromValue(double value, const IParam& param) const override;
    };

    enum class Kind { kUndefined, kNumber, kChoice };

    // Flag bits: the host may not automate the parameter; the host does not show it (it stays in
    // the state and the page).
    static constexpr int kFlagCannotAutomate = 1;
    static constexpr int kFlagHidden = 2;
    // Unit kinds reported to hosts.
    static constexpr int kUnitDecibels = 4;
    static constexpr int kUnitFrequency = 12;
    static constexpr int kUnitCustom = 21;

    IParam();
    ~IParam();
    // Moving is for setting up parameter arrays only, never while another thread reads.
    IParam(IParam&& other) noexcept;
    IParam& operator=(IParam&& other) noexcept;
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    // A continuous number; the value starts at the (clamped) default. The step is kept for
    // hosts and editors; values are not rounded to it.
    void DefineNumber(const std::string& name, double defaultValue, double min, double max,
                      double step, const std::string& unitLabel = "", int flags = 0,
                      const std::string& group = "", const Shape& shape = ShapeLinear(),
                      int unitKind = kUnitCustom);
    // A choice of `count` values 0..count-1 with empty texts (set with SetValueText).
    void DefineChoice(const std::string& name, int count, int defaultIndex, int flags = 0,
                      const std::string& group = "");
    // A choice whose texts are given in index order.
    void DefineChoice(const std::string& name, int defaultIndex,
                      std::initializer_list<const char*> texts, int flags = 0,
                      const std::string& group = "");
    // A decibel number: linear shape, unit label "dB", unit kind 4.
    void DefineGainDb(const std::string& name, double defaultDb, double minDb, double maxDb,
                      double step, int flags = 0, const std::string& group = "");
    // Text of choice value `index`; indices outside the choice are ignored.
    void SetValueText(int index, const std::string& text);

    // Conversions. Plain results are rounded to whole steps for choices and clamped to the
    // range; normalized results are clamped to 0..1. A non-finite input gives the default.
    double ValueFromNormalized(double normalized) const;
    double NormalizedFromValue(double value) const;
    // Clamps to min..max; NaN becomes the default.
    double ClampValue(double value) const;

    // Current value. Set stores a plain value; SetNormalized stores the plain value of a
    // normalized one and keeps that normalized value, so readers of GetNormalized see exactly
    // what the change carried, not a round trip through a table with flat segments.
    double Value() const { return mValue.load(std::memory_order_relaxed); }
    double GetNormalized() const;
    void Set(double value);
    void SetNormalized(double normalized);
    void SetToDefault() { Set(mDefault); }

    double DefaultValue() const { return mDefault; }
    double DefaultNormalized() const { return NormalizedFromValue(mDefault); }

    const std::string& Name() const { return mName; }
    const std::string& Group() const { return mGroup; }
    const std::string& Label() const { return mLabel; }
    Kind GetKind() const { return mKind; }
    // "enum" for choices, "float" for numbers (the editor schema's type).
    const char* TypeName() const;
    bool IsStepped() const { return mKind == Kind::kChoice; }
    int Flags() const { return mFlags; }
    bool CanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
    bool IsHidden() const { return (mFlags & kFlagHidden) != 0; }
    // Flag bits added after the definition (a variant hides what it does not use).
    void AddFlags(int flags) { mFlags |= flags; }
    int UnitKind() const { return mUnitKind; }
    double Min() const { return mMin; }
    double Max() const { return mMax; }
    double Step() const { return mStep; }
    int NumChoices() const { return static_cast<int>(mTexts.size()); }
    // Empty for numbers and for indices outside the choice.
    std::string ValueText(int index) const;
    const Shape& GetShape() const { return *mShape; }
    int DisplayKind() const { return mShape->DisplayKind(); }

private:
    void Define(Kind kind, const std::string& name, double defaultValue, double min, double max,
                double step, const std::string& unitLabel, int flags, const std::string& group,
                const Shape& shape, int unitKind);
    // Rounds choices to a whole step, then clamps.
    double Constrain(double value) const;

    std::string mName;
    std::string mGroup;
    std::string mLabel;                   // unit label, e.g. "ms"
    Kind mKind = Kind::kUndefined;
    int mFlags = 0;
    int mUnitKind = kUnitCustom;
    double mMin = 0.0;
    double mMax = 1.0;
    double mDefault = 0.0;
    double mStep = 0.001;
    std::vector<std::string> mTexts;      // choice texts, one per value
    std::unique_ptr<Shape> mShape;
    std::atomic<double> mValue{0.0};      // plain
    std::atomic<double> mNormalized;      // carried by the last SetNormalized; NaN after Set
};

} // namespace hlv
