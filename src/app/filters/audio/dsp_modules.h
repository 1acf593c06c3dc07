#pragma once

// The small modules that the spectrum processor is built from: float vectors, an analysis window and
// a real-input FFT giving magnitudes.

#include <string>
#include <vector>

namespace fw {

class FloatVector {
public:
    FloatVector() = default;
    // Contents are zero (the memory is not left undefined).
    explicit FloatVector(int size) : _data(static_cast<size_t>(size)) {}
    FloatVector(int size, float value) : _data(static_cast<size_t>(size), value) {}

    int Size() const { return static_cast<int>(_data.size()); }
    float* Data() { return _data.data(); }
    const float* Data() const { return _data.data(); }
    float& operator[](int i) { return _data[static_cast<size_t>(i)]; }
    float operator[](int i) const { return _data[static_cast<size_t>(i)]; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    void Abs();
    // Values closer to 0 than 0.00001 become 0.00001 with their sign; then 20 log10.
    void ToDecibels();

private:
    std::vector<float> _data;
    std::string _name = "v";
};

class DspModule {
public:
    DspModule();
    virtual ~DspModule() = default;
    virtual void Process(const FloatVector& input, FloatVector& output) = 0;

protected:
    float _pi;
    float _two_pi;
    int32_t _sample_rate = 48000;
    int32_t _block_size = 2048;
    int32_t _flag = 1;
    std::string _name = "Unspecified name";
};

class AnalysisWindow : public DspModule {
public:
    enum Type { kRectangular, kHamming, kHann, kTriangular, kBlackman, kBlackmanHarris, kKaiser };

    // An unknown type warns on the standard error stream and leaves the coefficients at 0.
    AnalysisWindow(int size, int zero_count, int step, bool periodic, int type);
    // Multiplies; an input of another size warns and leaves the output as it was. In place is fine.
    void Process(const FloatVector& input, FloatVector& output) override;
    const FloatVector& Coefficients() const { return _coefficients; }

private:
    int _size;
    int _zero_count;
    int _step;
    bool _periodic;
    int _type;
    FloatVector _coefficients;
};

// The modified Bessel function of order 0, by the polynomial approximations of Abramowitz and
// Stegun 9.8.1 and 9.8.2.
double BesselI0(double x);

class SpectrumModule : public DspModule {
public:
    // `size` is a power of two from 4 up.
    explicit SpectrumModule(int size);
    // Magnitudes of the DFT divided by N: output[0] = 0, output[k] for k = 1 .. N/2 - 1; the upper
    // half of the output is not written.
    void Process(const FloatVector& input, FloatVector& output) override;

private:
    int _size;
    int _half_size;
    FloatVector _work;
};

}  // namespace fw
