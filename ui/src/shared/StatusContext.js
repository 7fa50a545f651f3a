import { createContext, useContext } from 'react';

// The status record the frame polls, for screens that show the store name.
export const StatusContext = createContext({ status: null, reloadStatus: () => {} });
export const useStatus = () => useContext(StatusContext);
