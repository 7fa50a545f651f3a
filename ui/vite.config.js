import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The executable embeds dist/ and serves it at "/": no external addresses,
// stable asset names are not needed (every reply is "no-store").
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.{js,jsx}'],
    setupFiles: ['tests/unit/setup.js'],
    // Generous: a test that renders whole screens can take seconds on a
    // busy 2-core machine, and its own waits say what they awaited.
    testTimeout: 120000,
  },
});
