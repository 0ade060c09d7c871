// Figure of the desktop host, beside an anchor measured in the same run: showing a 1125x2436 window's
// picture in the SDL window (texture upload, copy and present on SDL's offscreen driver; anchor: rendering
// the window's picture with cairo, which every shown frame needs first).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/platform3/bench_stats.h"

int main() {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  UIScreen::setProfile("iPhoneX");
  tv::RunLoop::main().bindToCurrentThread();
  auto window = std::make_shared<UIWindow>();
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  for (int i = 0; i < 30; ++i) {
    auto label = std::make_shared<UILabel>(CGRectMake(20, 40 + i * 26.0, 335, 24));
    label->setText("Row " + std::to_string(i) + " of the sample screen");
    window->addSubview(label);
  }
  auto picture = tv::renderView(window, 3);
  if (!picture || !picture->surface()) return 1;
  cairo_surface_t* s = picture->surface();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("SDL video unavailable: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* sdlWindow = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = sdlWindow ? SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
  if (!texture) {
    std::printf("SDL window unavailable: %s\n", SDL_GetError());
    return 1;
  }
  tk::BenchStats render = tk::benchSample(30, [&] { (void)tv::renderView(window, 3); });
  tk::BenchStats present = tk::benchSample(60, [&] {
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  });
  std::printf("window picture %dx%d\n", w, h);
  tk::benchLine("SDL present of a 1125x2436 frame", present, render);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(sdlWindow);
  SDL_Quit();
  return 0;
}
