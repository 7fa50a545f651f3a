import { createContext, useContext } from 'react';

// The customer's page shown as a panel (props: customerKey, inPanel), for a
// feature the directory itself opens repairs from: the intake's notice of a
// known customer reaches the page through this, not by importing the
// directory, and the app provides it. Null where nobody did (nothing is shown).
export const CustomerPanelContext = createContext(null);
export const useCustomerPanel = () => useContext(CustomerPanelContext);
