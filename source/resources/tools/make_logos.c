/* Draws the two small logos embedded in the plug-in (a maker mark and a mail sign-in mark).
   Build and run from the repository root:
     cc source/resources/tools/make_logos.c -lpng -ljpeg -lm -o /tmp/make_logos
     /tmp/make_logos source/resources/images
*/
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>
#include <math.h>
#include <png.h>

/* An image held as four floats per pixel (red, green, blue, alpha, each 0 to 1), rows from the top
   down, so pixel (x, y) starts at 4 * (y * w + x). canvas() allocates the block and main frees it
   once the image is written. */
typedef struct
{
    int w, h;
    float* rgba;
} Canvas;

static Canvas canvas(int w, int h, float r, float g, float b, float a)
{
    Canvas c = { w, h, malloc(sizeof(float) * 4 * (size_t) (w * h)) };
    for (int i = 0; i < w * h; ++i)
    {
        c.rgba[4 * i] = r;
        c.rgba[4 * i + 1] = g;
        c.rgba[4 * i + 2] = b;
        c.rgba[4 * i + 3] = a;
    }
    return c;
}

/* Coverage of a pixel by a shape, from 4 x 4 sub-samples. */
typedef int (*Shape)(float x, float y, const float* p);

/* Paints a shape over what the canvas already holds, so later fills cover earlier ones. Each pixel
   is tested at 16 points, at offsets 0.125, 0.375, 0.625 and 0.875 in both directions, which
   softens the edges. */
static void fill(Canvas* c, Shape inside, const float* p, float r, float g, float b)
{
    for (int y = 0; y < c->h; ++y)
        for (int x = 0; x < c->w; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside((float) x + (sx + 0.5f) / 4.0f, (float) y + (sy + 0.5f) / 4.0f, p);
            if (hits == 0)
                continue;
            /* With 4 of 16 points inside, a is 0.25, and a white pixel's red of 1 under a fill of
               0.83 becomes 0.75 + 0.2075 = 0.9575. */
            float a = (float) hits / 16.0f, *px = c->rgba + 4 * (y * c->w + x);
            px[0] = px[0] * (1 - a) + r * a;
            px[1] = px[1] * (1 - a) + g * a;
            px[2] = px[2] * (1 - a) + b * a;
            /* Alpha closes part of its gap to 1: half coverage takes 0 to 0.5, a second half takes
               that to 0.75, and an opaque pixel stays at 1. */
            px[3] = px[3] + a * (1 - px[3]);
        }
}

/* p: cx, cy, inner radius, outer radius */
static int ring(float x, float y, const float* p)
{
    float d = hypotf(x - p[0], y - p[1]);
    /* Both limits count as inside, so an inner radius of 0 gives a full disc, as main uses for the
       dot. */
    return d >= p[2] && d <= p[3];
}

/* p: x0, y0, x1, y1, half width: a thick line segment */
static int segment(float x, float y, const float* p)
{
    float dx = p[2] - p[0], dy = p[3] - p[1];
    /* The point's projection on the line, 0 at the first end and 1 at the second. The ends must
       differ, or this divides by zero. */
    float t = ((x - p[0]) * dx + (y - p[1]) * dy) / (dx * dx + dy * dy);
    /* Held to the segment, so beyond an end the distance is taken to that end, which rounds the
       caps. */
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return hypotf(x - (p[0] + t * dx), y - (p[1] + t * dy)) <= p[4];
}

/* p: x0, y0, x1, y1, corner radius */
static int roundedRect(float x, float y, const float* p)
{
    /* The nearest point of the rectangle shrunk by the corner radius. For the envelope (8, 16, 56,
       48, radius 4), the point (9, 17) is measured from (12, 20): 4.24 is more than 4, so it lies
       outside the corner. */
    float cx = x < p[0] + p[4] ? p[0] + p[4] : (x > p[2] - p[4] ? p[2] - p[4] : x);
    float cy = y < p[1] + p[4] ? p[1] + p[4] : (y > p[3] - p[4] ? p[3] - p[4] : y);
    return x >= p[0] && x <= p[2] && y >= p[1] && y <= p[3] && hypotf(x - cx, y - cy) <= p[4];
}

static void writePng(const Canvas* c, const char* path)
{
    FILE* f = fopen(path, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32) c->w, (png_uint_32) c->h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    unsigned char* row = malloc((size_t) c->w * 4);
    for (int y = 0; y < c->h; ++y)
    {
        for (int i = 0; i < c->w * 4; ++i)
            row[i] = (unsigned char) lroundf(c->rgba[4 * y * c->w + i] * 255.0f);
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(row);
    fclose(f);
}

static void writeJpeg(const Canvas* c, const char* path)
{
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    FILE* f = fopen(path, "wb");
    /* libjpeg reports through this handler, so it has to be in place before the compressor is
       created. */
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = (JDIMENSION) c->w;
    cinfo.image_height = (JDIMENSION) c->h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    /* The defaults depend on the input colour space, so they come after it and before the quality
       setting, which they would overwrite. */
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char* row = malloc((size_t) c->w * 3);
    /* jpeg_write_scanlines moves next_scanline on, which is what ends this loop. */
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const float* src = c->rgba + 4 * (size_t) cinfo.next_scanline * (size_t) c->w;
        for (int x = 0; x < c->w; ++x)
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = (unsigned char) lroundf(src[4 * x + k] * 255.0f);
        JSAMPROW rows[1] = { row };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    fclose(f);
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: make_logos OUTPUT_FOLDER\n");
        return 1;
    }
    char path[4096];

    /* Maker mark: a teal "Q" ring with a tail on a transparent square. */
    Canvas logo = canvas(128, 128, 0, 0, 0, 0);
    const float outer[] = { 64, 60, 30, 46 };
    /* The tail starts inside the ring's hole, about 21 from the centre, and ends about 64 from it,
       past the outer radius of 46, so it crosses the band. */
    const float tail[] = { 78, 76, 104, 110, 8 };
    const float dot[] = { 64, 60, 0, 9 };
    fill(&logo, ring, outer, 0.10f, 0.72f, 0.70f);
    fill(&logo, segment, tail, 0.10f, 0.72f, 0.70f);
    fill(&logo, ring, dot, 0.95f, 0.97f, 0.98f);
    snprintf(path, sizeof path, "%s/Quorvel_Logo.png", argv[1]);
    writePng(&logo, path);

    /* Mail sign-in mark: a red envelope on white. */
    Canvas mail = canvas(64, 64, 1, 1, 1, 1);
    const float body[] = { 8, 16, 56, 48, 4 };
    const float left[] = { 11, 20, 32, 36, 2.5f };
    const float right[] = { 53, 20, 32, 36, 2.5f };
    /* The red body goes first, because the two white flap lines, which meet at (32, 36), are
       painted over it. */
    fill(&mail, roundedRect, body, 0.83f, 0.19f, 0.16f);
    fill(&mail, segment, left, 1, 1, 1);
    fill(&mail, segment, right, 1, 1, 1);
    snprintf(path, sizeof path, "%s/gmail_logo.jpg", argv[1]);
    writeJpeg(&mail, path);

    free(logo.rgba);
    free(mail.rgba);
    return 0;
}
