// The customer directory and one customer's page.
export { CustomerPage } from './CustomerPage.jsx';
export { CustomersScreen } from './CustomersScreen.jsx';
