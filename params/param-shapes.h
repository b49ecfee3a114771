// The 24 display shapes of the shaped parameters: stateless classes over the kit's parameter
// shape, each mapping normalized 0..1 to its plain unit through one value curve. Display
// kind 1 marks the cutoff and rate shapes, 6 the envelope times, 0 the rest.
#pragma once

#include <memory>

#include "params/param-curves.h"
#include "kit/param.h"

namespace hlv {

// Derived is the concrete class, so Duplicate can recreate it; the curve and display kind are
// template arguments, so no shape holds state. The range comes from the parameter being mapped, so
// one shape class serves every parameter using that curve, such as the same tone offset in Upper
// and Lower.
template <typename Derived, CurveId kCurve, int kDisplayKind>
class CurveShape : public IParam::Shape {
public:
    // A new default-constructed object is a full copy, because these classes carry no data.
    std::unique_ptr<IParam::Shape> Duplicate() const override {
        return std::make_unique<Derived>();
    }
    int DisplayKind() const override { return kDisplayKind; }
    double ValueFromNormalized(double normalized, const IParam& param) const override {
        return CurveValue(kCurve, normalized, param.Min(), param.Max());
    }
    double NormalizedFromValue(double value, const IParam& param) const override {
        return CurveNormalized(kCurve, value, param.Min(), param.Max());
    }
};

// The values DisplayKind() returns; 1 and 6 are the only kinds other than plain used below.
inline constexpr int kDisplayKindPlain = 0;
inline constexpr int kDisplayKindLogarithmic = 1;
inline constexpr int kDisplayKindEnvelopeTime = 6;

// Each generated class is final with an empty body; all behaviour comes from the base, with the
// class itself as Derived.
#define HLV_CURVE_SHAPE(Name, Curve, Kind) \
    class Name final : public CurveShape<Name, CurveId::Curve, Kind> {}

HLV_CURVE_SHAPE(BalanceShape, kBalance, kDisplayKindPlain);
HLV_CURVE_SHAPE(GlideTimeShape, kGlideTime, kDisplayKindPlain);
HLV_CURVE_SHAPE(Lfo2RateShape, kLfo2Rate, kDisplayKindLogarithmic);
HLV_CURVE_SHAPE(Vco2FineShape, kVco2Fine, kDisplayKindPlain);
HLV_CURVE_SHAPE(HpfCutoffShape, kHpfCutoff, kDisplayKindLogarithmic);
HLV_CURVE_SHAPE(VcfCutoffShape, kVcfCutoff, kDisplayKindLogarithmic);
HLV_CURVE_SHAPE(VcfEnvAmountShape, kVcfEnvAmount, kDisplayKindPlain);
HLV_CURVE_SHAPE(VcfLfoAmountShape, kVcfLfoAmount, kDisplayKindPlain);
HLV_CURVE_SHAPE(VcaLevelShape, kVcaLevel, kDisplayKindPlain);
HLV_CURVE_SHAPE(VcaLfoAmountShape, kVcaLfoAmount, kDisplayKindPlain);
// Env1AttackShape and Env2AttackShape share the kEnvAttack curve but remain separate classes, each
// duplicating into itself.
HLV_CURVE_SHAPE(Env1AttackShape, kEnvAttack, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(Env1DecayShape, kEnv1Decay, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(EnvSustainShape, kEnvSustain, kDisplayKindPlain);
HLV_CURVE_SHAPE(Env1ReleaseShape, kEnv1Release, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(Env2AttackShape, kEnvAttack, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(Env2DecayShape, kEnv2Decay, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(Env2ReleaseShape, kEnv2Release, kDisplayKindEnvelopeTime);
HLV_CURVE_SHAPE(Lfo1RateShape, kLfo1Rate, kDisplayKindLogarithmic);
HLV_CURVE_SHAPE(Lfo1DelayShape, kLfo1Delay, kDisplayKindPlain);
HLV_CURVE_SHAPE(VcoModLfoShape, kVcoModLfo, kDisplayKindPlain);
HLV_CURVE_SHAPE(VcoModEnvShape, kVcoModEnv, kDisplayKindPlain);
HLV_CURVE_SHAPE(PulseWidthShape, kPulseWidth, kDisplayKindPlain);
HLV_CURVE_SHAPE(PwmAmountShape, kPwmAmount, kDisplayKindPlain);
HLV_CURVE_SHAPE(DynamicsTimeShape, kDynamicsTime, kDisplayKindPlain);

#undef HLV_CURVE_SHAPE

} // namespace hlv
