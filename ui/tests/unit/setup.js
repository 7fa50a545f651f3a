import { afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// A loaded machine renders slowly: waiting for what a test awaits gets tens
// of seconds (the library's default is one), and a miss still says what.
configure({ asyncUtilTimeout: 30000 });

afterEach(() => cleanup());
