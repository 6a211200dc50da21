#pragma once
// CHorizont: the location's horizon ring cut once into four overlapping half-rings facing
// +x, +y, -x and -y, so each frame only the half the camera looks at is drawn. While cutting,
// every vertex gets a cylindrical second texture set that wraps a texture four times around
// the ring.
#include <memory>

class Mesh;

class CHorizont {
public:
    CHorizont() = default;
    virtual ~CHorizont();
    CHorizont(const CHorizont&) = delete;
    CHorizont& operator=(const CHorizont&) = delete;

    // Rebuilds the four side meshes from the ring's triangle list. The cut angle follows the
    // screen shape: width x 0.75 / height x 95 degrees, within [93, 99.9].
    void Build(Mesh& source, int screenWidth, int screenHeight);
    // The side for a view direction (x and y used); null before Build.
    Mesh* GetSideMesh(float dx, float dy) const;
    Mesh* GetSide(int i) const { return i >= 0 && i < 4 ? m_Sides[i].get() : nullptr; }

    float m_fCutSlope = 0.0f;    // 1 / tan(a)
    float m_fChoiceSlope = 1.0f;

private:
    std::unique_ptr<Mesh> m_Sides[4];  // +x, +y, -x, -y
};
