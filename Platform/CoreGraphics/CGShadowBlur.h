#pragma once

struct _cairo_surface;

// Shadows are the element's alpha, blurred and tinted. Cairo has no blur, so this makes the blurred alpha:
// an A8 surface with the same size and device offset as `argb`, blurred by a Gaussian of standard deviation
// `sigma` device pixels (the content is assumed to be clear near the surface's edges).
_cairo_surface* CGShadowBlurAlpha(_cairo_surface* argb, double sigma);
