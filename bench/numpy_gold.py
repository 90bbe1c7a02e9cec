"""The "M-Gold" grading written the way a numpy user would write it.

Vectorised numpy over the whole image, meant to give the module's bytes
exactly. It covers the RGB path with vignette and grain (no colour matrix,
no monochrome, no light leak, no smootherstep blend), which is the path of
"M-Gold" and of the other plain colour looks.

Tone curves: float32 throughout, one numpy operation per arithmetic step so
that each one is rounded to float32 on its own (numpy never fuses them and
never widens float32 arrays mixed with float32 scalars). Pixels: int32 and
uint32 arrays, which wrap like the module's 32-bit steps; the vignette's
distance product is uint64.
"""

from __future__ import annotations

import math

import numpy as np

F32 = np.float32

GRAIN_ROW_SEED = 123456789
LCG_MUL = 1664525
LCG_ADD = 1013904223

# The record of "M-Gold", the fields its grading reads.
M_GOLD = {
    "gain_r": 1.12,
    "gain_g": 1.0,
    "gain_b": 0.8,
    "saturation": 1.3,
    "contrast": 1.08,
    "brightness": 1.03,
    "shadow_tint_r": 30,
    "shadow_tint_g": 20,
    "shadow_tint_b": 5,
    "highlight_tint_r": 0,
    "highlight_tint_g": 0,
    "highlight_tint_b": 0,
    "black_lift": 18,
    "white_offset": -12,
    "grain_amount": 14,
    "vignette_strength": 0.45,
}


# Saturating float32 -> integer conversions (truncation toward zero, NaN to 0).
# A finite float32 turns into a Python int exactly.
def sat_i32(v: np.float32) -> int:
    v = float(v)
    if math.isnan(v):
        return 0
    if v >= 2.0**31:
        return 2**31 - 1
    if v < -(2.0**31):
        return -(2**31)
    return math.trunc(v)


def sat_u64(v: np.float32) -> int:
    v = float(v)
    if not v > -1.0:
        return 0
    if v >= 2.0**64:
        return 2**64 - 1
    return math.trunc(v)


def sat_u64_array(v: np.ndarray) -> np.ndarray:
    """Elementwise sat_u64 of a float32 array."""
    out = np.zeros(v.shape, dtype=np.uint64)
    big = v >= F32(2.0**64)
    ok = (v > F32(-1.0)) & ~big
    out[ok] = np.trunc(v[ok]).astype(np.uint64)
    out[big] = np.uint64(2**64 - 1)
    return out


def _clamp(v: np.ndarray) -> np.ndarray:
    v = np.where(v < F32(0), F32(0), v)
    return np.where(v > F32(255), F32(255), v)


def _to_byte(v: np.ndarray) -> np.ndarray:
    v = _clamp(v)
    v = np.where(np.isnan(v), F32(0), v)
    return np.trunc(v).astype(np.uint8)


def _fade_in(s: np.ndarray, at_black: np.float32, at_white: np.float32) -> np.ndarray:
    """Adds `at_black` fully at 0 fading out toward 255, `at_white` the reverse."""
    x = s / F32(255)
    a = F32(1) - x
    a = a * at_black
    a = a + s
    b = x * at_white
    return _clamp(a + b)


def build_channel_curve(gain, black_lift, white_offset, shadow_tint, highlight_tint) -> np.ndarray:
    """Channel curve without the smootherstep blend (a mix of 0)."""
    gain, black_lift, white_offset = F32(gain), F32(black_lift), F32(white_offset)
    shadow_tint, highlight_tint = F32(shadow_tint), F32(highlight_tint)
    i = np.arange(256, dtype=np.float32)
    s = i * gain
    s = np.where((s > F32(255)) | np.isnan(s), F32(255), s)
    s = _fade_in(s, black_lift, white_offset)
    return _to_byte(_fade_in(s, shadow_tint, highlight_tint))


def build_master_curve(contrast, brightness) -> np.ndarray:
    v = np.arange(256, dtype=np.float32) - F32(128)
    v = v * F32(contrast)
    v = v + F32(128)
    v = v * F32(brightness)
    return _to_byte(v)


def grain_noise(width: int, height: int) -> np.ndarray:
    """Noise n (0..255) of every pixel, shape (height, width), uint8.

    Each row reseeds the generator; pixel x uses the state after x + 1 steps,
    which is A_k * seed + C_k (mod 2^32) with the jump constants
    A_k = a^k and C_k = c * (1 + a + ... + a^(k-1)).
    """
    k = np.arange(width, dtype=np.uint64)
    # cumprod and cumsum wrap modulo 2^64, which keeps them right modulo 2^32.
    a_k = np.cumprod(np.full(width, LCG_MUL, dtype=np.uint64))
    powers = np.concatenate(([np.uint64(1)], a_k[:-1])) if width else k
    c_k = np.cumsum(powers, dtype=np.uint64) * np.uint64(LCG_ADD)
    a32 = (a_k & np.uint64(0xFFFFFFFF)).astype(np.uint32)
    c32 = (c_k & np.uint64(0xFFFFFFFF)).astype(np.uint32)
    rows = np.arange(height, dtype=np.uint64)
    seeds = (((rows & np.uint64(0xFFFFFFFF)) + np.uint64(1)) & np.uint64(0xFFFFFFFF)).astype(np.uint32)
    seeds ^= np.uint32(GRAIN_ROW_SEED)
    state = seeds[:, None] * a32[None, :]  # uint32, wraps
    state += c32[None, :]
    return (state >> np.uint32(24)).astype(np.uint8)


def vignette_factor(width: int, height: int, vignette_strength: float) -> np.ndarray:
    """Factor f (0..1024) of every pixel, shape (height, width), uint32."""
    w, h = F32(width), F32(height)
    center_x = w * F32(0.5)
    center_y = h * F32(0.5)
    half_diagonal_sq = center_x * center_x + center_y * center_y
    scale = (F32(vignette_strength) * F32(16777216.0)) * F32(1024.0)
    scale = np.uint64(sat_u64(scale / half_diagonal_sq))
    dx = np.arange(width, dtype=np.float32) - center_x
    dy = np.arange(height, dtype=np.float32) - center_y
    vx = sat_u64_array(dx * dx)
    vy = sat_u64_array(dy * dy)
    q = (vy[:, None] + vx[None, :]) * scale  # uint64, wraps
    f = np.uint64(1024) - (q >> np.uint64(24))
    f[(q >> np.uint64(34)) != 0] = 0
    return f.astype(np.uint32)


def grade_rgb_vignette_grain(pixels: np.ndarray, record: dict = M_GOLD) -> None:
    """Grades an (height, width, 3) uint8 array in place."""
    height, width, _ = pixels.shape
    curve_r = build_channel_curve(record["gain_r"], record["black_lift"], record["white_offset"],
                                  record["shadow_tint_r"], record["highlight_tint_r"])
    curve_g = build_channel_curve(record["gain_g"], record["black_lift"], record["white_offset"],
                                  record["shadow_tint_g"], record["highlight_tint_g"])
    curve_b = build_channel_curve(record["gain_b"], record["black_lift"], record["white_offset"],
                                  record["shadow_tint_b"], record["highlight_tint_b"])
    master = build_master_curve(record["contrast"], record["brightness"])
    saturation = F32(record["saturation"])
    luma_weight = np.int32(sat_i32((F32(1.0) - saturation) * F32(1024.0)))
    chroma_weight = np.int32(sat_i32(saturation * F32(1024.0)))

    cr = curve_r[pixels[..., 0]].astype(np.int32)
    cg = curve_g[pixels[..., 1]].astype(np.int32)
    cb = curve_b[pixels[..., 2]].astype(np.int32)
    luma = (306 * cr + 601 * cg + 117 * cb) >> 10
    weighted_luma = luma * luma_weight
    curved = np.stack((cr, cg, cb), axis=-1)
    mixed = (curved * chroma_weight + weighted_luma[..., None]) >> 10
    m = master[np.clip(mixed, 0, 255)].astype(np.uint32)

    f = vignette_factor(width, height, record["vignette_strength"])
    m = (m * f[..., None]) >> np.uint32(10)

    # D is the amount taken as unsigned 32-bit; 255 - D wraps like it.
    d = record["grain_amount"] & 0xFFFFFFFF
    keep = np.uint32((255 - d) & 0xFFFFFFFF)
    n = grain_noise(width, height).astype(np.uint32)
    t = m * keep + (n * np.uint32(d))[..., None]
    m = np.minimum((t * np.uint32(257)) >> np.uint32(16), np.uint32(255))

    pixels[...] = m.astype(np.uint8)


def grade_gold_inplace(data: bytearray, width: int, height: int) -> None:
    """Same call shape as the module: rewrites the bytearray in place."""
    pixels = np.frombuffer(data, dtype=np.uint8).reshape(height, width, 3)
    grade_rgb_vignette_grain(pixels, M_GOLD)
